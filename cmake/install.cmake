# Install rules and the Debian package.
#
#   cmake --install BUILD --prefix P     P/bin/talvoren, P/share/man/man1/talvoren.1,
#                                        P/share/doc/talvoren/{README.md,LICENSE}
#   cpack -G DEB        (in BUILD)       talvoren_<version>_<arch>.deb
#
# DESTDIR is honoured by cmake --install as usual.
include(GNUInstallDirs)

install(TARGETS talvoren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page is installed as it stands in the tree (its footer names the
# version; its test keeps that in step with the binary).
install(FILES ${PROJECT_SOURCE_DIR}/man/talvoren.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TALVOREN_PACKAGE_MAINTAINER "The Talvoren developers <maintainers@talvoren.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_PACKAGE_NAME talvoren)
set(CPACK_PACKAGE_VENDOR "The Talvoren developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TALVOREN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps marked sections of source files up to date from a library")
set(CPACK_PACKAGE_DESCRIPTION
    "Talvoren replaces the body of every tagged section in a set of source and text\n\
files with the section of the same id and version from one central library file\n\
(an INI-like file of [id:ver] sections). Tags are comments of each file's own\n\
language, guessed from the extension or given on the command line. Files are\n\
updated in place or written into a destination directory, and every output\n\
keeps its source's line ends (CR LF, LF or CR).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALVOREN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies come from the binary's shared libraries where the host can
# tell them (dpkg-dev); otherwise the C and C++ run-time libraries are named.
find_program(TALVOREN_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TALVOREN_DPKG_SHLIBDEPS)
if(TALVOREN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# Debian keeps manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress-man.cmake)

include(CPack)

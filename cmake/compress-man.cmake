# Run by CPack on the staged tree before it is packed: compresses the manual pages
# (gzip -9n, so that the package's bytes do not depend on the time of the build).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*.[1-9]")
find_program(gzip_program gzip REQUIRED)
foreach(page IN LISTS pages)
  execute_process(COMMAND ${gzip_program} -9nf ${page} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not compress ${page}")
  endif()
endforeach()

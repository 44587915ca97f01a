# Cross-build for 64-bit Windows with mingw-w64 (the posix thread model).
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
# The result is one static talvoren.exe that needs no DLL beside the system's.
# Test programs run under Wine (the emulator below) in a prefix of the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVOREN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVOREN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVOREN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVOREN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVOREN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the .exe needs libstdc++-6.dll, libgcc and libwinpthread beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the test programs, for gtest_discover_tests and for ctest. Its prefix
# lives in the build tree; the environment keeps Wine quiet and its debugger off.
set(TALVOREN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
find_program(TALVOREN_WINE NAMES wine)
if(TALVOREN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${TALVOREN_WINEPREFIX} WINEDEBUG=-all LANG=C.UTF-8
      WINEDLLOVERRIDES=winedbg.exe=d ${TALVOREN_WINE})
endif()

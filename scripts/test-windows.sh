#!/usr/bin/env bash
# Cross-builds talvoren.exe and the test suite for Windows with mingw-w64 and runs
# every test under Wine, in a Wine prefix of the build tree (build-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-windows"
prefix="$build/wineprefix"

# What the cross-build needs, from the distribution's packages (installed, or
# the one apt-get line to run as root).
scripts/ensure-deps.sh --windows

export WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES=winedbg.exe=d
mkdir -p "$prefix"
# Wine's background services inherit the standard streams of whoever starts them:
# started here, detached from every pipe, ctest never waits on them. Stopped at
# the end, this prefix's server only. A server left on this prefix by an earlier
# run may hold someone's pipe: it is stopped first, and waited for.
stop_server() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}
stop_server
wineserver -p </dev/null >/dev/null 2>&1
trap stop_server EXIT
# Wine's services start with the first program of a server; started here by
# wineboot, they hold no pipe of the build or of ctest either.
wineboot -i </dev/null >/dev/null 2>&1

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
gtest="$build/googletest"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" --target install >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build"
# About one test run in a few thousand ends at once under Wine, before the test
# program prints anything (a start of Wine itself that fails, seen on a busy
# machine): a test that fails is run once more, and fails only when it fails again.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2

#!/usr/bin/env bash
# Makes sure that building (and with --tests, testing) can start: a C++ compiler,
# CMake >= 3.16 and Ninja; for the tests also GoogleTest, mandoc and git. Whatever is
# missing is installed from the distribution's packages with apt-get, as root or
# through sudo. A user who can do neither gets the one apt-get line to run as
# root, and the script stops with code 1.
set -euo pipefail

me=${0##*/}
missing=()    # Debian packages
wanted=()     # what they provide, for the message

need() {
    missing+=("$1")
    wanted+=("$2")
}

cmake_found=""
cmake_recent_enough() {
    local version major minor
    cmake_found=$(cmake --version 2>/dev/null) || return 1
    cmake_found=${cmake_found%%$'\n'*}
    version=${cmake_found##* }
    IFS=. read -r major minor _ <<<"$version"
    [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || return 1
    ((major > 3 || (major == 3 && minor >= 16)))
}

if ! command -v cmake >/dev/null 2>&1; then
    need cmake "CMake >= 3.16"
elif ! cmake_recent_enough; then
    need cmake "CMake >= 3.16 (found: $cmake_found)"
fi
command -v "${CXX:-c++}" >/dev/null 2>&1 || need g++ "a C++17 compiler"
command -v ninja >/dev/null 2>&1 || need ninja-build "Ninja"
if [ "${1:-}" = "--tests" ]; then
    if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
        need libgtest-dev "GoogleTest"
    fi
    command -v mandoc >/dev/null 2>&1 || need mandoc "mandoc (checks the manual page)"
    command -v clang-format >/dev/null 2>&1 || need clang-format "clang-format (checks the format of src and tests)"
    command -v git >/dev/null 2>&1 || need git "git (the ignore rules of /G are tested against it)"
    # The fuzz targets need clang's libFuzzer runtime, packaged apart from clang.
    if command -v clang++ >/dev/null 2>&1 &&
        ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
        clang_major=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
        [ -n "$clang_major" ] && need "libclang-rt-$clang_major-dev" "clang's libFuzzer runtime (runs the fuzz targets)"
    fi
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

install_line="apt-get install -y ${missing[*]}"
list=$(printf '%s, ' "${wanted[@]}")
list=${list%, }

# One line: what is missing, why it cannot be installed here, and the command.
give_up() {
    echo "$me: missing $list; $1, so run as root:  $install_line" >&2
    exit 1
}

if ! command -v apt-get >/dev/null 2>&1; then
    echo "$me: missing $list; this system has no apt-get: install them with its" \
        "package manager (README.md lists the requirements)" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    give_up "not root and no sudo"
fi

echo "$me: installing: ${missing[*]}" >&2
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
if ! "${apt[@]}" update -qq || ! "${apt[@]}" install -y -qq "${missing[@]}"; then
    give_up "installing them failed"
fi

#!/usr/bin/env bash
# Makes sure that building can start: a C++ compiler, CMake >= 3.16 and Ninja.
# With --tests also what the native test suite needs (GoogleTest, mandoc and col
# for the manual page, clang-format, git and patch, clang's libFuzzer runtime
# where clang is there); with --windows what the Windows build and its tests under Wine need
# (mingw-w64, Wine, GoogleTest's sources). Everything missing is found first and
# installed in one go from the distribution's packages with apt-get, as root or
# through sudo; apt-get's own output goes to a log, and one line is printed per
# step. A user who can do neither gets the one apt-get line to run as root, and
# the script stops with code 1.
set -euo pipefail

me=${0##*/}
tests=false
windows=false
for arg in "$@"; do
    case $arg in
        --tests) tests=true ;;
        --windows) windows=true ;;
        *)
            echo "$me: unknown argument $arg (known: --tests, --windows)" >&2
            exit 1
            ;;
    esac
done

missing=()    # Debian packages
wanted=()     # what they provide, for the message

need() {
    local package
    for package in $1; do
        missing+=("$package")
    done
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
if $tests; then
    if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
        need libgtest-dev "GoogleTest"
    fi
    command -v mandoc >/dev/null 2>&1 || need mandoc "mandoc (checks the manual page)"
    command -v col >/dev/null 2>&1 || need bsdextrautils "col (renders the manual page for its test)"
    command -v clang-format >/dev/null 2>&1 || need clang-format "clang-format (checks the format of src and tests)"
    # The check mode's diffs are applied with both, and the pre-commit hook is tried.
    command -v git >/dev/null 2>&1 || need git "git (applies diffs, runs the pre-commit hook, checks /G against git)"
    command -v patch >/dev/null 2>&1 || need patch "patch (applies diffs)"
    # The fuzz targets need clang's libFuzzer runtime, packaged apart from clang.
    if command -v clang++ >/dev/null 2>&1 &&
        ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
        clang_major=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
        [ -n "$clang_major" ] && need "libclang-rt-$clang_major-dev" "clang's libFuzzer runtime (runs the fuzz targets)"
    fi
fi
if $windows; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        need g++-mingw-w64-x86-64-posix "mingw-w64 (builds for Windows)"
    command -v wine >/dev/null 2>&1 || need "wine64 wine" "Wine (runs the Windows tests)"
    [ -f /usr/src/googletest/CMakeLists.txt ] || need googletest "GoogleTest's sources (built for Windows)"
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# Recommended packages are left out: Wine's alone would bring a desktop's worth.
install_line="apt-get install -y --no-install-recommends ${missing[*]}"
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

log=$(mktemp "${TMPDIR:-/tmp}/talvoren-ensure-deps.XXXXXX.log")
echo "$me: installing ${missing[*]} (apt-get's output: $log)" >&2
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
# step TEXT COMMAND...: one line for the step; on failure the log's end, then the line to run.
step() {
    local text=$1
    shift
    echo "$me: $text" >&2
    if ! "$@" >>"$log" 2>&1; then
        tail -n 5 "$log" | sed "s/^/$me:   /" >&2
        give_up "installing them failed (see $log)"
    fi
}
step "updating the package lists" "${apt[@]}" update -qq
step "installing ${#missing[@]} package(s)" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
echo "$me: installed" >&2

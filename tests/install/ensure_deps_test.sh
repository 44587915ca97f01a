#!/usr/bin/env bash
# scripts/ensure-deps.sh on a PATH of stub commands: nothing to do; root installs
# with apt-get; a user with sudo installs through sudo; a user without sudo, or a
# system without apt-get, gets one clear message and code 1 (never 127), with
# one apt-get line for everything --tests and --windows need. Only the missing
# packages are installed; apt-get's output goes to a log, one line per step to
# standard error.
# Usage: ensure_deps_test.sh ENSURE_DEPS_SCRIPT
set -euo pipefail
script=$(readlink -f "$1")
bash=$(command -v bash)
source "$(dirname "$0")/scratch.sh"
cd "$scratch"

# make_stubs DIR UID TOOL... : stub commands; apt-get and sudo append their
# arguments to DIR/log (apt-get also chatters as dpkg does); "cmake-old" is a
# cmake that reports version 3.10.2; "mingw" and "wine" are the Windows build's
# compiler and Wine.
make_stubs() {
    local dir=$1 uid=$2 tool
    shift 2
    mkdir -p "$dir"
    printf '#!%s\necho %s\n' "$bash" "$uid" >"$dir/id"
    for tool in "$@"; do
        case $tool in
            cmake) printf '#!%s\necho "cmake version 3.25.1"\n' "$bash" >"$dir/cmake" ;;
            cmake-old) printf '#!%s\necho "cmake version 3.10.2"\n' "$bash" >"$dir/cmake" ;;
            apt-get | sudo)
                printf '#!%s\necho "%s $*" >>"%s/log"\n' "$bash" "$tool" "$dir" >"$dir/$tool"
                [ "$tool" = sudo ] && printf 'exec "$@"\n' >>"$dir/sudo"
                [ "$tool" = apt-get ] && printf 'echo "Unpacking chatter ..."; echo "more chatter" >&2\n' >>"$dir/apt-get"
                ;;
            mingw) printf '#!%s\nexit 0\n' "$bash" >"$dir/x86_64-w64-mingw32-g++-posix" ;;
            *) printf '#!%s\nexit 0\n' "$bash" >"$dir/$tool" ;;
        esac
    done
    chmod +x "$dir"/*
    local helper
    for helper in env mktemp tail sed; do
        ln -s "$(command -v "$helper")" "$dir/$helper"
    done
}

# run_case NAME ARGS EXPECTED_CODE EXPECTED_LOG STDERR_PATTERN UID TOOL...
run_case() {
    local name=$1 args=$2 want_rc=$3 want_log=$4 want_err=$5 uid=$6
    shift 6
    make_stubs "$name" "$uid" "$@"
    local rc=0
    # shellcheck disable=SC2086
    PATH="$scratch/$name" TMPDIR="$scratch" CXX=c++ "$bash" "$script" $args >"$name.out" 2>"$name.err" || rc=$?
    [ "$rc" -eq "$want_rc" ] || fail "$name: code $rc, expected $want_rc; stderr: $(<"$name.err")"
    local log=""
    [ -f "$name/log" ] && log=$(<"$name/log")
    [ "$log" = "$want_log" ] || fail "$name: commands run:"$'\n'"$log"$'\n'"expected:"$'\n'"$want_log"
    [[ $(<"$name.err") =~ $want_err ]] || fail "$name: stderr does not match /$want_err/: $(<"$name.err")"
    ! grep -q chatter "$name.out" "$name.err" || fail "$name: apt-get's output was shown"
}

# The steps of an installation, as standard error shows them.
steps() {
    printf 'ensure-deps.sh: installing %s \\(apt-get.s output: [^)]*\\.log\\)\n' "$1"
    printf 'ensure-deps.sh: updating the package lists\n'
    printf 'ensure-deps.sh: installing %s package\\(s\\)\n' "$2"
    printf 'ensure-deps.sh: installed'
}

all=(cmake c++ ninja mandoc col clang-format git patch apt-get)
run_case present "--tests" 0 "" '^$' 1000 "${all[@]}"
run_case present_windows "--tests --windows" 0 "" '^$' 1000 "${all[@]}" mingw wine
run_case root "" 0 \
    "apt-get update -qq"$'\n'"apt-get install -y -qq --no-install-recommends cmake ninja-build" \
    "^$(steps "cmake ninja-build" 2)\$" 0 c++ apt-get
[ "$(ls "$scratch"/talvoren-ensure-deps.*.log | wc -l)" -eq 1 ] || fail "root: no log of apt-get's output"
grep -q chatter "$scratch"/talvoren-ensure-deps.*.log || fail "root: apt-get's output is not in the log"
run_case with_sudo "" 0 \
    "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq"$'\n'"apt-get update -qq"$'\n'"sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ninja-build"$'\n'"apt-get install -y -qq --no-install-recommends ninja-build" \
    "^$(steps ninja-build 1)\$" 1000 cmake c++ sudo apt-get
run_case no_sudo "--tests" 1 "" \
    '^ensure-deps.sh: missing Ninja, mandoc [^'$'\n'']*; not root and no sudo, so run as root:  apt-get install -y --no-install-recommends ninja-build mandoc bsdextrautils$' \
    1000 cmake c++ clang-format git patch apt-get
# The whole test script's needs, native and Windows, in one line.
run_case no_sudo_all "--tests --windows" 1 "" \
    '^ensure-deps.sh: missing [^'$'\n'']*Wine[^'$'\n'']*; not root and no sudo, so run as root:  apt-get install -y --no-install-recommends (libgtest-dev )?mandoc git patch g\+\+-mingw-w64-x86-64-posix wine64 wine( googletest)?$' \
    1000 cmake c++ ninja clang-format col apt-get
run_case old_cmake "" 1 "" \
    'CMake >= 3.16 \(found: cmake version 3\.10\.2\); .*apt-get install -y --no-install-recommends cmake$' \
    1000 cmake-old c++ ninja apt-get
run_case no_apt "" 1 "" 'missing a C\+\+17 compiler; this system has no apt-get' 1000 cmake ninja
run_case unknown_argument "--test" 1 "" 'unknown argument --test' 1000 "${all[@]}"
# A failing installation is reported with the line to run, not passed on silently.
make_stubs failing 0 cmake c++
printf '#!%s\nexit 100\n' "$bash" >failing/apt-get
chmod +x failing/apt-get
rc=0
PATH="$scratch/failing" TMPDIR="$scratch" "$bash" "$script" 2>failing.err || rc=$?
[ "$rc" -eq 1 ] || fail "failing: code $rc"
grep -q 'installing them failed (see .*\.log), so run as root:  apt-get install -y --no-install-recommends ninja-build' failing.err || fail "failing: $(<failing.err)"

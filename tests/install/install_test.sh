#!/usr/bin/env bash
# cmake --install with --prefix and with DESTDIR: exactly the binary, the manual
# page and the two documents, and the installed binary updates the example.
# Usage: install_test.sh BUILD_DIR EXAMPLE_DIR
set -euo pipefail
build=$(readlink -f "$1")
example=$(readlink -f "$2")
source "$(dirname "$0")/scratch.sh"
cd "$scratch"

expected_files='bin/talvoren
share/doc/talvoren/LICENSE
share/doc/talvoren/README.md
share/man/man1/talvoren.1'

# Runs an installed binary on a copy of the example into a destination directory
# and checks one updated file.
run_example() {
    local binary=$1 work=$2
    mkdir -p "$work/out"
    cp -R "$example/src" "$example/library.ini" "$work/"
    (cd "$work" && "$binary" 'src/*' /Llibrary.ini /V2 /Dout) >"$work/log" ||
        fail "installed binary failed on the example: $(cat "$work/log")"
    grep -q 'completed - 2 substitution(s)' "$work/log" || fail "unexpected progress: $(cat "$work/log")"
    grep -q '#define EXAMPLE_VERSION "2.0.0"' "$work/out/main.c" || fail "main.c not updated"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ "$(cd prefix && find . -type f | sed 's|^\./||' | sort)" = "$expected_files" ] ||
    fail "installed files: $(cd prefix && find . -type f)"
[ -x prefix/bin/talvoren ] || fail "installed binary is not executable"
grep -q '^\.TH TALVOREN 1 ' prefix/share/man/man1/talvoren.1 || fail "man page header"
expect_same prefix/share/man/man1/talvoren.1 "$example/../man/talvoren.1"
run_example "$scratch/prefix/bin/talvoren" "$scratch/run1"

# DESTDIR puts the same tree under the staging directory and nothing at the prefix.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$scratch/usr-local" >/dev/null
[ ! -e "$scratch/usr-local" ] || fail "DESTDIR install wrote to the prefix itself"
[ "$(cd "stage$scratch/usr-local" && find . -type f | sed 's|^\./||' | sort)" = "$expected_files" ] ||
    fail "DESTDIR install: $(cd stage && find . -type f)"
run_example "$scratch/stage$scratch/usr-local/bin/talvoren" "$scratch/run2"

#!/usr/bin/env bash
# Builds the tool and the tests of its parallel road with ThreadSanitizer in
# build-tsan/ (a build of its own: TSan cannot share one with ASan) and runs
# them: runs on several threads compared with one, and the pipeline's own
# tests. The first race a sanitized process meets ends it with a report, which
# fails the test that ran it. Exits non-zero when a test fails or when
# ThreadSanitizer cannot run on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOREN_TSAN=ON >/dev/null
cmake --build build-tsan

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

# The TSan runtimes of g++ 12 and clang 14 expect the address-space layout of
# kernels that randomise mmap with at most 28 bits; on a kernel that uses more,
# a sanitized program stops at its start ("unexpected memory mapping"). Such a
# machine runs the tests without address randomisation (which their children,
# the tool among them, inherit).
run=()
if ! build-tsan/src/talvoren --version >/dev/null 2>&1; then
    if setarch "$(uname -m)" -R build-tsan/src/talvoren --version >/dev/null 2>&1; then
        echo "tsan: running without address randomisation (setarch -R)"
        run=(setarch "$(uname -m)" -R)
    else
        echo "tsan: a ThreadSanitizer program cannot start on this machine:" >&2
        build-tsan/src/talvoren --version 2>&1 | head -n 5 >&2 || true
        echo "tsan: try 'sysctl vm.mmap_rnd_bits=28' as root, or allow setarch -R" >&2
        exit 1
    fi
fi
"${run[@]}" ctest --test-dir build-tsan/tests --output-on-failure -j "$(nproc)"

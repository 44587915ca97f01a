#!/usr/bin/env bash
# Builds the tool and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; checks first that no folder
# of src includes a folder above it and that src and tests are formatted; then
# the tests of the parallel road under ThreadSanitizer (tsan.sh), the fuzz
# targets briefly (fuzz.sh), and the same suite for Windows, cross-built and
# run under Wine (test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the whole script needs, the Windows part included, is checked
# first: a user without root gets one apt-get line before any build starts.
scripts/ensure-deps.sh --tests --windows
scripts/check-layers.sh
find src tests -name '*.h' -o -name '*.cpp' | sort | xargs clang-format --dry-run -Werror
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVOREN_SANITIZE=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# The parallel road's tests again, built with ThreadSanitizer.
scripts/tsan.sh
# A short run of every fuzz target and its regression inputs (skipped without clang).
scripts/fuzz.sh
scripts/test-windows.sh

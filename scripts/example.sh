#!/usr/bin/env bash
# Builds the tool and runs it on the shipped example: the files of example/src are
# updated from example/library.ini (version 2) into out/example, so that the
# example itself stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF >/dev/null
cmake --build build-release --target talvoren >/dev/null

rm -rf out/example
mkdir -p out/example
# The run's words are in the example's project file: "example/src/*"
# /Lexample/library.ini /V2 /Dout/example.
build-release/src/talvoren /Pexample/talvoren.rsp
echo
echo "--- out/example/main.c"
cat out/example/main.c

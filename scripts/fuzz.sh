#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, runs every regression
# input, then fuzzes each target for FUZZ_SECONDS (default 20) seconds, up to
# nproc at a time. Exits non-zero when any target fails; exits 0 with a notice
# when clang or its fuzzer runtime is missing. Nothing is written into the
# repository: the corpus and any findings go to a scratch directory, which is
# kept (and named) when something failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${FUZZ_SECONDS:-20}
targets=(command_tail line_reader library scanner wildcards aliases git_ignore)

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    echo "fuzz: clang not found, fuzz targets skipped"
    exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
    echo "fuzz: clang has no libFuzzer runtime, fuzz targets skipped"
    exit 0
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVOREN_FUZZ=ON -DTALVOREN_TESTS=OFF >/dev/null
cmake --build build-fuzz

scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvoren-fuzz.XXXXXX")
failed=0

# Regression inputs: each run once, by file name.
for t in "${targets[@]}"; do
    dir=$root/fuzz/regressions/$t
    [ -d "$dir" ] || continue
    mkdir -p "$scratch/$t"
    if ! (cd "$scratch/$t" && "$root/build-fuzz/fuzz/${t}_fuzz" "$dir"/* >regressions.log 2>&1); then
        echo "fuzz: $t fails on a regression input, see $scratch/$t/regressions.log"
        failed=1
    fi
done

# Fuzzing: each target on a copy of its seeds, nproc targets at a time.
run_target() {
    local t=$1 work=$scratch/$1
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$root/fuzz/corpus/$t"/* "$work/corpus/"
    cd "$work"
    if "$root/build-fuzz/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >fuzz.log 2>&1; then
        echo "fuzz: $t ok ($(grep -o 'Done [0-9]* runs' fuzz.log || echo 'no count'))"
    else
        echo "fuzz: $t FAILED, see $work/fuzz.log and $work/artifacts/"
        return 1
    fi
}
export -f run_target
export root scratch seconds
if ! printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_target {}'; then
    failed=1
fi

if [ "$failed" -ne 0 ]; then
    echo "fuzz: failures kept in $scratch"
    exit 1
fi
rm -rf -- "$scratch"
echo "fuzz: all targets passed"

#!/usr/bin/env python3
"""Peak memory of the check mode /C on one large file with one change.

Builds, in a scratch directory, a file of --size MiB of numbered lines with one
section in its middle whose body the library changes, and runs
`talvoren big.c /Llib.ini /V1 /C` on it once per tool through /usr/bin/time.
Prints per tool the peak resident set size, the time and the diff's size;
checks that the check ended with code 6 and that the diff is the one change.

Usage: bench/check_memory_bench.py [--tool NAME=PATH ...] [--size 1024] [--work DIR]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-bench --target talvoren
"""

import argparse
import os
import shutil
import subprocess
import tempfile


def make_big(path, size):
    """About `size` bytes of numbered lines, the section in the middle."""
    block = b"".join(b"line %07d of the block, some text to fill it\n" % i for i in range(20000))
    blocks = max(2, size // len(block))
    with open(path, "wb") as f:
        for n in range(blocks):
            if n == blocks // 2:
                f.write(b"/* TALV:x. */\nold body\n/* /TALV:x. */\n")
            f.write(block)
    return os.path.getsize(path)


def run_check(tool, work):
    r = subprocess.run(["/usr/bin/time", "-f", "%M %e", tool, "big.c", "/Llib.ini", "/V1", "/C"],
                       cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 6:
        raise SystemExit("%s ended with %d, not 6:\n%s" % (tool, r.returncode,
                                                           r.stderr.decode()[-2000:]))
    rss_kb, seconds = r.stderr.decode().strip().splitlines()[-1].split()
    diff = r.stdout
    if diff.count(b"\n@@ ") != 1 or b"-old body\n+new body\n" not in diff:
        raise SystemExit("%s: the diff is not the one change:\n%s" % (tool, diff[:2000].decode()))
    return int(rss_kb), float(seconds), len(diff)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", action="append", default=None,
                   help="NAME=PATH, repeatable (default now=build-bench/src/talvoren)")
    p.add_argument("--size", type=int, default=1024, help="MiB")
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tools = []
    for spec in a.tool or ["now=build-bench/src/talvoren"]:
        name, _, path = spec.rpartition("=")
        tools.append((name or path, os.path.abspath(path)))
    work = tempfile.mkdtemp(prefix="talvoren-check-memory-", dir=a.work)
    try:
        with open(os.path.join(work, "lib.ini"), "wb") as f:
            f.write(b"[x:1]\nnew body\n")
        size = make_big(os.path.join(work, "big.c"), a.size << 20)
        print("/C on one file of %.0f MiB with one changed line" % (size / 2**20))
        for name, tool in tools:
            rss_kb, seconds, diff_size = run_check(tool, work)
            print("  %-10s peak RSS %8.1f MB   %6.2f s   diff %d bytes"
                  % (name, rss_kb / 1e3, seconds, diff_size))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

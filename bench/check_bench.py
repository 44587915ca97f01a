#!/usr/bin/env python3
"""Times the check mode /C and writing only what changed /U on an up-to-date tree.

Generates the tree benchmark's files (bench/tree_bench.py: mixed sizes, line ends
and remark styles, several sections each) in one directory and brings them up to
date with one in-place run. Then, each --repeat times, best time kept:
  - a plain read of the tree: cat of every file into /dev/null (one cat process);
  - a destination run, /D into a fresh directory;
  - /U in place and /C in place on the up-to-date tree;
  - /U /D and /C /D against a destination that is up to date.
Prints each time and the ratios the aims are stated in: /U against the plain
read, /C against the destination run. Checks that /U left every file's time and
that /C ended with 0.

Usage: bench/check_bench.py [--tool build-bench/src/talvoren] [--files 10000]
                            [--repeat 5] [--work DIR]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-bench --target talvoren
"""

import argparse
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tree_bench  # noqa: E402  (the same generated tree)
from bench_common import timed  # noqa: E402


def times_of(root):
    return {n: os.stat(os.path.join(root, n)).st_mtime_ns for n in os.listdir(root)}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build-bench/src/talvoren")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tool = os.path.abspath(a.tool)
    rng = random.Random(6)
    ids = [b"sec%02d" % i for i in range(40)]
    work = tempfile.mkdtemp(prefix="talvoren-check-bench-", dir=a.work)
    try:
        tree_bench.make_library(os.path.join(work, "lib.ini"), ids, rng)
        size = tree_bench.make_tree(os.path.join(work, "tree"), a.files, ids, rng)
        names = sorted(os.listdir(os.path.join(work, "tree")))
        print("tree: %d files, %.1f MB, one directory" % (len(names), size / 1e6))
        run = [tool, "tree/*", "/Llib.ini", "/V2"]
        timed(run, work)  # up to date from here on
        os.makedirs(os.path.join(work, "same"))
        timed(run + ["/Dsame"], work)
        before = times_of(os.path.join(work, "tree"))
        before_same = times_of(os.path.join(work, "same"))

        # One cat for all files, its arguments given as relative names.
        cat = ["cat"] + [os.path.join("tree", n) for n in names]
        figures = {k: [] for k in ("cat", "dest", "u", "c", "ud", "cd")}
        for n in range(a.repeat):
            figures["cat"].append(timed(cat, work))
            out = "out%d" % n
            os.makedirs(os.path.join(work, out))
            figures["dest"].append(timed(run + ["/D" + out], work))
            shutil.rmtree(os.path.join(work, out))
            figures["u"].append(timed(run + ["/U"], work))
            figures["c"].append(timed(run + ["/C"], work))
            figures["ud"].append(timed(run + ["/U", "/Dsame"], work))
            figures["cd"].append(timed(run + ["/C", "/Dsame"], work))
        if times_of(os.path.join(work, "tree")) != before:
            raise SystemExit("/U or /C changed a file's time in the tree")
        if times_of(os.path.join(work, "same")) != before_same:
            raise SystemExit("/U /D or /C /D changed a file's time in the destination")
        best = {k: min(v) for k, v in figures.items()}
        print("best of %d runs:" % a.repeat)
        print("  cat of every file              %7.3f s" % best["cat"])
        print("  talvoren /D into a new dir     %7.3f s" % best["dest"])
        print("  talvoren /U in place           %7.3f s   /U : cat     %.2f"
              % (best["u"], best["u"] / best["cat"]))
        print("  talvoren /C in place           %7.3f s   /C : /D run  %.2f"
              % (best["c"], best["c"] / best["dest"]))
        print("  talvoren /U /D, up to date     %7.3f s   /U /D : cat  %.2f"
              % (best["ud"], best["ud"] / best["cat"]))
        print("  talvoren /C /D, up to date     %7.3f s   /C /D : /D   %.2f"
              % (best["cd"], best["cd"] / best["dest"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

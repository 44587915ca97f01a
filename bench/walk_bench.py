#!/usr/bin/env python3
"""Times /R over a tree of directories beside the flat runs over the same files.

Generates the files of tree_bench.py (mixed sizes, line ends and remark styles,
several sections each), --files of them spread over about --dirs directories
(three levels, the files of each directory and its subdirectories side by side),
and the same files in one flat directory. Then runs, in the same session:
  cp -r of the tree, and find over it (a walk that lists every directory),
  the tool once over the flat directory (/D and in place),
  the tool once per directory of the tree, as a shell loop would run it,
  the tool with /R over the tree (/D into a fresh directory, and in place),
  the check /R /C of the tree (nothing written; every file differs), and
  /R /U over a tree that is already up to date, beside reading the tree once.
Each is run --repeat times and the best time printed. The aims: /R costs no more
than the flat run over the same files, /R /C no more than /R /D, /R /U on an
up-to-date tree no more than reading the tree once.

Usage: bench/walk_bench.py [--tool build-merge-bench/src/talvoren] [--files 10000]
                           [--dirs 1000] [--repeat 3] [--work DIR]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-merge-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-merge-bench --target talvoren
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import timed  # noqa: E402
from tree_bench import LINE_ENDS, STYLES, make_library, source_text  # noqa: E402


def tree_dirs(root, count):
    """About `count` directories in three levels below `root`, the root included."""
    fan = max(1, round((count - 1) ** (1 / 3)))
    dirs = [root]
    for a in range(fan):
        top = os.path.join(root, "d%02d" % a)
        dirs.append(top)
        for b in range(fan):
            mid = os.path.join(top, "m%02d" % b)
            dirs.append(mid)
            for c in range(fan):
                dirs.append(os.path.join(mid, "leaf%02d" % c))
            if len(dirs) >= count:
                return dirs
    return dirs


def make_trees(work, files, dirs, ids, rng):
    tree = os.path.join(work, "tree")
    flat = os.path.join(work, "flat")
    places = tree_dirs(tree, dirs)
    for d in places:
        os.makedirs(d, exist_ok=True)
    os.makedirs(flat)
    total = 0
    for k in range(files):
        style = STYLES[k % len(STYLES)]
        eol = LINE_ENDS[(k // len(STYLES)) % len(LINE_ENDS)]
        roll = rng.random()
        lines = (rng.randint(5, 60) if roll < 0.7 else
                 rng.randint(100, 600) if roll < 0.97 else rng.randint(2000, 8000))
        data = source_text(rng, ids, style, eol, lines)
        total += len(data)
        name = "f%05d%s" % (k, style[0])
        for path in (os.path.join(places[k % len(places)], name), os.path.join(flat, name)):
            with open(path, "wb") as f:
                f.write(data)
    return places, total


def per_directory(tool, places, work, dest):
    """One flat run per directory, as a shell loop over the tree runs them."""
    start = time.perf_counter()
    for d in places:
        rel = os.path.relpath(d, work)
        args = [tool, rel + "/*", "/Llib.ini", "/V2"]
        if dest is not None:
            out = os.path.join(dest, os.path.relpath(d, os.path.join(work, "tree")))
            os.makedirs(out, exist_ok=True)
            args.append("/D" + out)
        r = subprocess.run(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if r.returncode not in (0, 2):  # 2: a directory without files
            raise SystemExit("failed (%d): %s" % (r.returncode, " ".join(args)))
    return time.perf_counter() - start


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build-merge-bench/src/talvoren")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--dirs", type=int, default=1000)
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tool = os.path.abspath(a.tool)
    rng = random.Random(6)
    ids = [b"sec%02d" % i for i in range(40)]
    work = tempfile.mkdtemp(prefix="talvoren-walk-bench-", dir=a.work)
    try:
        make_library(os.path.join(work, "lib.ini"), ids, rng)
        places, size = make_trees(work, a.files, a.dirs, ids, rng)
        print("tree: %d files, %.1f MB, %d directories; the same files in one directory"
              % (a.files, size / 1e6, len(places)))

        times = {k: [] for k in ("cp", "find", "read", "flat_d", "flat_i", "loop_d", "r_d", "r_i",
                                 "r_c", "r_u")}
        for n in range(a.repeat):
            copy, flat_copy = "copy%d" % n, "flatcopy%d" % n
            times["cp"].append(timed(["cp", "-r", "tree", copy], work))
            times["find"].append(timed(["find", "tree", "-type", "f"], work))
            times["read"].append(timed(["sh", "-c", "find tree -type f -exec cat {} + >/dev/null"],
                                       work))
            timed(["cp", "-r", "flat", flat_copy], work)
            for key, args in (
                ("flat_d", ["flat/*", "/Llib.ini", "/V2", "/Dout"]),
                ("flat_i", [flat_copy + "/*", "/Llib.ini", "/V1"]),
                ("r_d", ["*", "/R", "/L../lib.ini", "/V2", "/D../out"]),
                ("r_i", ["*", "/R", "/L../lib.ini", "/V1"]),
            ):
                out = os.path.join(work, "out")
                os.makedirs(out)
                cwd = work
                if key == "r_d":
                    cwd = os.path.join(work, "tree")
                elif key == "r_i":
                    cwd = os.path.join(work, copy)
                times[key].append(timed([tool] + args, cwd))
                shutil.rmtree(out)
            # The check of the original tree, and /U on the copy the in-place
            # run brought up to date.
            # A check ends with 6 when a file would change.
            times["r_c"].append(timed([tool, "*", "/R", "/L../lib.ini", "/V2", "/C"],
                                      os.path.join(work, "tree"), codes=(0, 6)))
            times["r_u"].append(timed([tool, "*", "/R", "/L../lib.ini", "/V1", "/U"],
                                      os.path.join(work, copy)))
            out = os.path.join(work, "out")
            times["loop_d"].append(per_directory(tool, places, work, out))
            shutil.rmtree(out)
            shutil.rmtree(os.path.join(work, copy))
            shutil.rmtree(os.path.join(work, flat_copy))
        best = {k: min(v) for k, v in times.items()}
        c = best["cp"]
        print("best of %d runs:" % a.repeat)
        rows = [
            ("cp -r tree copy", "cp"),
            ("find tree -type f", "find"),
            ("reading every file once (cat)", "read"),
            ("talvoren \"flat/*\" /D out", "flat_d"),
            ("talvoren \"flat/*\" in place", "flat_i"),
            ("one run per directory, /D", "loop_d"),
            ("talvoren \"*\" /R /D out", "r_d"),
            ("talvoren \"*\" /R in place", "r_i"),
            ("talvoren \"*\" /R /C", "r_c"),
            ("talvoren \"*\" /R /U, up to date", "r_u"),
        ]
        for label, key in rows:
            print("  %-32s %8.3f s   ratio to cp -r %.2f" % (label, best[key], best[key] / c))
        print("  /R /D against the flat /D run:        %.2f" % (best["r_d"] / best["flat_d"]))
        print("  /R in place against the flat one:     %.2f" % (best["r_i"] / best["flat_i"]))
        print("  /R /C against /R /D:                  %.2f" % (best["r_c"] / best["r_d"]))
        print("  /R /U up to date against one read:    %.2f" % (best["r_u"] / best["read"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

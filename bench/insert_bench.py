#!/usr/bin/env python3
"""Times adding a missing section (/A) beside updating one.

Generates two trees of --files source files each, in a scratch directory: one
whose files have no section (C, Python and shell files, a third of the shell
files with a "#!" line), and one whose files hold the same section out of date.
Each --repeat times, on fresh copies (the copying is not timed), best time kept:
  - insert: /T /Alicense in place over the first tree;
  - update: /T in place over the second tree;
  - the same two as checks (/C), which write nothing.
Prints each time and the ratios insert/update. Checks the exit codes and that
every file of both trees ends with the same section.

Usage: bench/insert_bench.py [--tool build-bench/src/talvoren] [--files 10000]
                             [--repeat 5] [--work DIR]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-bench --target talvoren
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

BODY = [b"Copyright (C) 2026 Example Project.", b"Licensed under the terms in LICENSE.txt."]
STYLES = [(".c", b"/*", b" */"), (".py", b"#", b""), (".sh", b"#", b"")]


def source_text(i, with_section):
    ext, begin, end = STYLES[i % len(STYLES)]
    lines = []
    if ext == ".sh" and i % 9 == 2:
        lines.append(b"#!/bin/sh")
    if with_section:
        lines += [begin + b" TALV:license." + end, b"old text", begin + b" /TALV:license." + end]
    lines += [b"line %d of the file's own text" % n for n in range(20)]
    return ext, b"\n".join(lines) + b"\n"


def make_tree(root, files, with_section):
    os.makedirs(root)
    for i in range(files):
        ext, text = source_text(i, with_section)
        with open(os.path.join(root, "f%05d%s" % (i, ext)), "wb") as f:
            f.write(text)


def timed(cmd, cwd, codes):
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode not in codes:
        raise SystemExit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd), r.stderr.decode()))
    return elapsed


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build-bench/src/talvoren")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tool = os.path.abspath(a.tool)
    work = tempfile.mkdtemp(prefix="talvoren-insert-bench-", dir=a.work)
    try:
        with open(os.path.join(work, "lib.ini"), "wb") as f:
            f.write(b"[license:1]\n" + b"\n".join(BODY) + b"\n")
        make_tree(os.path.join(work, "bare"), a.files, False)
        make_tree(os.path.join(work, "tagged"), a.files, True)
        lib = "/L" + os.path.join(work, "lib.ini")
        runs = {
            "insert": ("bare", ["/T", "/Alicense"], (0,)),
            "update": ("tagged", ["/T"], (0,)),
            "insert check": ("bare", ["/T", "/Alicense", "/C", "/Q"], (6,)),
            "update check": ("tagged", ["/T", "/C", "/Q"], (6,)),
        }
        best = {}
        for _ in range(a.repeat):
            for name, (tree, options, codes) in runs.items():
                copy = os.path.join(work, "copy")
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(os.path.join(work, tree), copy)
                t = timed([tool, "*", lib, "/V1", "/Q"] + options, copy, codes)
                best[name] = min(best.get(name, t), t)
                if "check" not in name:
                    for entry in os.listdir(copy):
                        with open(os.path.join(copy, entry), "rb") as f:
                            if b"\n".join(BODY) not in f.read():
                                raise SystemExit("%s: %s lacks the section" % (name, entry))
        print("files per tree: %d, best of %d" % (a.files, a.repeat))
        for name in runs:
            print("%-13s %8.3f s" % (name, best[name]))
        print("insert/update: %.2f" % (best["insert"] / best["update"]))
        print("insert/update as checks: %.2f" % (best["insert check"] / best["update check"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

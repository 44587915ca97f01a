#!/usr/bin/env python3
"""Times the tool over a generated tree beside `cp -r` of the same tree.

Generates one directory of source files (mixed sizes, line ends and remark styles,
several sections each) and a library, then runs, in the same session: cp -r of the
tree, the tool with /D into a fresh directory, and the tool in place on a fresh
copy, and both again with /F (every new file and the changed directories flushed
to the disk, so their cost depends on the disk under --work). Each is run
--repeat times; the best time is printed with the ratio of the tool's time to
that of cp -r. Then the tool's maximum resident size on a small and
on a large source shows whether memory grows with file size.

Usage: bench/tree_bench.py [--tool build-merge-bench/src/talvoren] [--files 10000]
                           [--repeat 3] [--big-mb 200] [--work DIR]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-merge-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-merge-bench --target talvoren
"""

import argparse
import os
import random
import shutil
import subprocess
import tempfile
import time

STYLES = [  # extension, begin remark, end remark
    (".c", "/*", " */"),
    (".h", "/*", " */"),
    (".cpp", "//", ""),
    (".html", "<!--", " -->"),
    (".py", "#", ""),
]
LINE_ENDS = [b"\r\n", b"\n", b"\r"]


def make_library(path, ids, rng):
    with open(path, "wb") as f:
        f.write(b"; benchmark library\n")
        for version in (b"1", b"2"):
            for i in ids:
                f.write(b"[" + i + b":" + version + b"]\n")
                for n in range(rng.randint(1, 12)):
                    f.write(b"library line %d of %s, version %s\n" % (n, i, version))


def source_text(rng, ids, style, eol, lines):
    _, begin, end = style
    begin, end = begin.encode(), end.encode()
    out = []
    sections = rng.randint(3, 6)
    lines = max(lines, sections + 1)
    at = sorted(rng.sample(range(lines), sections))
    for n in range(lines):
        if at and n == at[0]:
            at.pop(0)
            i = rng.choice(ids)
            out.append(begin + b" TALV:" + i + b". generated" + end)
            out.append(b"old body line")
            out.append(begin + b" /TALV:" + i + b"." + end)
        else:
            out.append(b"    ordinary text of line %d, some code (x = y + %d);" % (n, n))
    return eol.join(out) + eol


def make_tree(root, count, ids, rng):
    os.makedirs(root)
    total = 0
    for k in range(count):
        style = STYLES[k % len(STYLES)]
        eol = LINE_ENDS[(k // len(STYLES)) % len(LINE_ENDS)]
        # Mostly small files, some medium, a few large.
        roll = rng.random()
        if roll < 0.7:
            lines = rng.randint(5, 60)
        elif roll < 0.97:
            lines = rng.randint(100, 600)
        else:
            lines = rng.randint(2000, 8000)
        data = source_text(rng, ids, style, eol, lines)
        total += len(data)
        with open(os.path.join(root, "f%05d%s" % (k, style[0])), "wb") as f:
            f.write(data)
    return total


def timed(cmd, cwd):
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        raise SystemExit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd), r.stderr.decode()))
    return elapsed


def max_rss_kb(cmd, cwd):
    # Through /usr/bin/time: a child forked from this interpreter would report the
    # interpreter's own size before exec.
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise SystemExit("failed: " + " ".join(cmd))
    return int(r.stderr.decode().strip().splitlines()[-1])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build-merge-bench/src/talvoren")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--big-mb", type=int, default=200)
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tool = os.path.abspath(a.tool)
    rng = random.Random(6)
    ids = [b"sec%02d" % i for i in range(40)]
    work = tempfile.mkdtemp(prefix="talvoren-bench-", dir=a.work)
    try:
        make_library(os.path.join(work, "lib.ini"), ids, rng)
        size = make_tree(os.path.join(work, "tree"), a.files, ids, rng)
        print("tree: %d files, %.1f MB, one directory" % (a.files, size / 1e6))

        cp, dest, inplace, dest_f, inplace_f = [], [], [], [], []
        for n in range(a.repeat):
            for flush, dest_times, inplace_times in ((False, dest, inplace),
                                                     (True, dest_f, inplace_f)):
                copy = "copy%d" % n
                t = timed(["cp", "-r", "tree", copy], work)
                if not flush:
                    cp.append(t)
                out = os.path.join(work, "out%d" % n)
                os.makedirs(out)
                extra = ["/F"] if flush else []
                dest_times.append(timed([tool, "tree/*", "/Llib.ini", "/V2", "/Dout%d" % n] + extra,
                                        work))
                inplace_times.append(timed([tool, copy + "/*", "/Llib.ini", "/V1"] + extra, work))
                shutil.rmtree(out)
                shutil.rmtree(os.path.join(work, copy))
        c, d, i = min(cp), min(dest), min(inplace)
        df, i_f = min(dest_f), min(inplace_f)
        print("best of %d runs:" % a.repeat)
        print("  cp -r tree copy             %7.3f s" % c)
        print("  talvoren \"tree/*\" /D out    %7.3f s   ratio %.2f" % (d, d / c))
        print("  talvoren \"copy/*\" in place  %7.3f s   ratio %.2f" % (i, i / c))
        print("  ... /D out /F               %7.3f s   ratio %.2f, %.0f us per file more than without"
              % (df, df / c, (df - d) / a.files * 1e6))
        print("  ... in place /F             %7.3f s   ratio %.2f, %.0f us per file more than without"
              % (i_f, i_f / c, (i_f - i) / a.files * 1e6))

        small = os.path.join(work, "small")
        big = os.path.join(work, "big")
        os.makedirs(small)
        os.makedirs(big)
        shutil.copy(os.path.join(work, "tree", "f00000.c"), os.path.join(small, "s.c"))
        chunk = source_text(rng, ids, STYLES[0], b"\n", 2000)
        with open(os.path.join(big, "b.c"), "wb") as f:
            for _ in range(a.big_mb * 1000000 // len(chunk) + 1):
                f.write(chunk)
        small_size = os.path.getsize(os.path.join(small, "s.c"))
        big_size = os.path.getsize(os.path.join(big, "b.c"))
        rss_small = max_rss_kb([tool, "small/*", "/Llib.ini", "/V1"], work)
        rss_big = max_rss_kb([tool, "big/*", "/Llib.ini", "/V1"], work)
        print("max RSS: %d KB on a %d-byte source, %d KB on a %.0f MB source"
              % (rss_small, small_size, rss_big, big_size / 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

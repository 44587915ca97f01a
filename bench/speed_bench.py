#!/usr/bin/env python3
"""Times the tool beside `cp -r` and beside the bare system calls of the same job.

Builds its inputs in a scratch directory outside the repository:
  tree10k   10,000 files of mixed sizes, line ends and remark styles (about 76 MB)
  flat100k  100,000 small files in one directory
  big1g     one 1 GB file (CR LF) with few sections
  many100m  one 100 MB file (LF) with a section every ten lines
and times, best of --repeat runs, each tool given with --tool (destination runs
into a fresh directory), `cp -r` of the same input, and syscall_floor.c (built
here with cc): "floor" makes only the calls such a run needs, "tool calls" the
calls the tool makes (listing stats, locks, the mode copy) without any of its
own work, which shows what is system calls and what is the tool. Also one file by name
and a pattern selecting ten files in the directory of 100,000 (beside one readdir
pass of it), the in-place run over the 10,000 files, the maximum resident size on
the 1 GB file, ("siblings") a run in a directory that has 49,999 sibling
directories as a ratio to the same run beside one sibling, and ("check") the
check /C /Q of the 10,000 files once they are up to date, beside one `cat` of
them, and ("update") /U /Q of the same. The 10,000 and 100,000 files into a
destination, the in-place run, the check and the update run once per thread
count (--threads: /J1, /J2, /J4 and the tool's default), each as a row of its
own; a tool whose help names no /J runs once. Each
figure is printed as a ratio to `cp -r` (and to the floor) of the same run, and
each output with a SHA-256 over its names and bytes, so that byte identity
between tools can be checked; every thread count's output is also compared with
that of /J1.

Usage:
  bench/speed_bench.py --tool NAME=PATH [--tool NAME=PATH ...] [--repeat 5]
                       [--work DIR] [--keep-inputs DIR] [--only tree10k,big1g,...]
                       [--threads 1,2,4,default]
Build the tool first (Release, no sanitizers):
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-release --target talvoren
"""

import argparse
import hashlib
import os
import random
import shutil
import subprocess
import tempfile

from bench_common import max_rss_kb, timed

HERE = os.path.dirname(os.path.abspath(__file__))
STYLES = [  # extension, begin remark, end remark
    (".c", "/*", " */"),
    (".h", "/*", " */"),
    (".cpp", "//", ""),
    (".html", "<!--", " -->"),
    (".py", "#", ""),
]
LINE_ENDS = [b"\r\n", b"\n", b"\r"]
IDS = [b"sec%02d" % i for i in range(40)]
INPUTS = ["tree10k", "flat100k", "big1g", "many100m", "one", "inplace", "siblings", "check",
          "update"]
SIBLINGS = 50000
SIBLING_RUN = "d25000"  # the directory the sibling runs work in
ONE_NAME = "f054320.c"
FEW_PATTERN = "f05432?.*"


def make_library(path, rng):
    with open(path, "wb") as f:
        f.write(b"; benchmark library\n")
        for version in (b"1", b"2"):
            for i in IDS:
                f.write(b"[" + i + b":" + version + b"]\n")
                for n in range(rng.randint(1, 12)):
                    f.write(b"library line %d of %s, version %s\n" % (n, i, version))


def ordinary(rng, n):
    # Code-like lines of varied length, with the odd slash or star that could
    # begin a remark.
    pad = b" " * rng.choice((0, 4, 8))
    tail = b"x" * rng.randint(0, 40)
    if rng.random() < 0.25:
        tail = b"/ " + tail
    return pad + b"ordinary text of line %d, some code (x = y + %d); %s" % (
        n, rng.randint(0, 99999), tail)


def section(rng, begin, end):
    i = rng.choice(IDS)
    return [begin + b" TALV:" + i + b". generated" + end, b"old body line",
            begin + b" /TALV:" + i + b"." + end]


def source_text(rng, style, eol, lines, every=None):
    _, begin, end = style
    begin, end = begin.encode(), end.encode()
    out = []
    if every is None:
        count = rng.randint(3, 6)
        lines = max(lines, count + 1)
        at = set(rng.sample(range(lines), count))
    for n in range(lines):
        if (every is None and n in at) or (every is not None and n % every == every - 1):
            out.extend(section(rng, begin, end))
        else:
            out.append(ordinary(rng, n))
    return eol.join(out) + eol


def make_tree(root, count, rng, small_only=False):
    os.makedirs(root)
    total = 0
    for k in range(count):
        style = STYLES[k % len(STYLES)]
        eol = LINE_ENDS[(k // len(STYLES)) % len(LINE_ENDS)]
        roll = rng.random()
        if small_only or roll < 0.75:
            lines = rng.randint(3, 30) if small_only else rng.randint(5, 60)
        elif roll < 0.995:
            lines = rng.randint(100, 300)
        else:
            lines = rng.randint(2000, 8000)
        data = source_text(rng, style, eol, lines)
        total += len(data)
        with open(os.path.join(root, "f%0*d%s" % (6 if count > 10000 else 5, k, style[0])),
                  "wb") as f:
            f.write(data)
    return total


def make_big(path, size, rng, eol, every):
    # A few distinct chunks repeated: generating 1 GB line by line in Python
    # would take minutes.
    chunks = [source_text(rng, STYLES[0], eol, 4000, every) for _ in range(4)]
    if every is None:
        plain = [eol.join(ordinary(rng, n) for n in range(4000)) + eol for _ in range(4)]
    written = 0
    k = 0
    with open(path, "wb") as f:
        while written < size:
            if every is None:
                # Few sections: one chunk with sections now and then.
                data = chunks[k % 4] if k % 1024 == 0 else plain[k % 4]
            else:
                data = chunks[k % 4]
            f.write(data)
            written += len(data)
            k += 1
    return written


def make_inputs(work, which):
    rng = random.Random(14)
    make_library(os.path.join(work, "lib.ini"), rng)
    sizes = {}
    if any(w in which for w in ("tree10k", "inplace", "check", "update")):
        if not os.path.isdir(os.path.join(work, "tree10k")):
            make_tree(os.path.join(work, "tree10k"), 10000, rng)
        sizes["tree10k"] = tree_size(os.path.join(work, "tree10k"))
    if "flat100k" in which or "one" in which:
        if not os.path.isdir(os.path.join(work, "flat100k")):
            make_tree(os.path.join(work, "flat100k"), 100000, rng, small_only=True)
        sizes["flat100k"] = tree_size(os.path.join(work, "flat100k"))
    if "big1g" in which:
        d = os.path.join(work, "big1g")
        if not os.path.isdir(d):
            os.makedirs(d)
            make_big(os.path.join(d, "big.c"), 1 << 30, rng, b"\r\n", None)
        sizes["big1g"] = tree_size(d)
    if "many100m" in which:
        d = os.path.join(work, "many100m")
        if not os.path.isdir(d):
            os.makedirs(d)
            make_big(os.path.join(d, "many.c"), 100 * 1000 * 1000, rng, b"\n", 10)
        sizes["many100m"] = tree_size(d)
    if "siblings" in which:
        # The same directory of ten files, once beside one sibling directory and
        # once beside SIBLINGS - 1 of them.
        for name, count in (("sib1", 2), ("sib50k", SIBLINGS)):
            d = os.path.join(work, name)
            if os.path.isdir(os.path.join(d, SIBLING_RUN)):
                continue
            os.makedirs(d, exist_ok=True)
            for i in range(count):
                os.makedirs(os.path.join(d, "d%05d" % (i * (SIBLINGS // count))), exist_ok=True)
            run_rng = random.Random(20)
            for i in range(10):
                with open(os.path.join(d, SIBLING_RUN, "f%d.c" % i), "wb") as f:
                    f.write(source_text(run_rng, STYLES[0], b"\n", 40))
    return sizes


def tree_size(root):
    return sum(os.path.getsize(os.path.join(root, n)) for n in os.listdir(root))


def tree_hash(root):
    h = hashlib.sha256()
    for name in sorted(os.listdir(root)):
        h.update(name.encode() + b"\0")
        with open(os.path.join(root, name), "rb") as f:
            while True:
                block = f.read(1 << 20)
                if not block:
                    break
                h.update(block)
        h.update(b"\0")
    return h.hexdigest()[:16]


def fresh(work, name):
    path = os.path.join(work, name)
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    return name


def knows_threads(tool):
    r = subprocess.run([tool, "--help"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"/Jn" in r.stdout


def plain_rows(tools):
    """(row name, tool, extra words, the row of one thread) per tool, as it is."""
    return [(name, tool, [], None) for name, tool in tools]


def thread_rows(tools, counts):
    """One row per tool and thread count ("default": no /J word); a tool that
    knows no /J gives one row, as it is."""
    rows = []
    for name, tool in tools:
        if not knows_threads(tool):
            rows.append((name, tool, [], None))
            continue
        for count in counts:
            word = [] if count == "default" else ["/J" + count]
            rows.append(("%s %s" % (name, "/J" + count if word else count), tool, word,
                         "%s /J1" % name))
    return rows


class Job:
    """One input: its runs (name -> function giving the time of one run)."""

    def __init__(self, title, size, rate=False):
        self.title = title
        self.size = size
        self.rate = rate  # print GB/s
        self.times = {}
        self.hashes = {}
        self.same_as = {}  # row -> the row of one thread whose output it must equal

    def add(self, name, seconds):
        self.times.setdefault(name, []).append(seconds)

    def report(self, repeat):
        cp = min(self.times["cp -r"]) if "cp -r" in self.times else None
        floor = min(self.times["floor"]) if "floor" in self.times else None
        calls = min(self.times["tool calls"]) if "tool calls" in self.times else None
        head = "%s" % self.title
        if self.size:
            head += " (%.1f MB)" % (self.size / 1e6)
        print(head)
        for name, values in self.times.items():
            best = min(values)
            line = "  %-16s %8.3f s" % (name, best)
            if cp and name != "cp -r":
                line += "  %5.2fx cp -r" % (best / cp)
            if calls and name not in ("cp -r", "floor", "tool calls"):
                line += "  %5.2fx calls" % (best / calls)
            if floor and name not in ("cp -r", "floor", "tool calls"):
                line += "  %5.2fx floor" % (best / floor)
            if self.rate:
                line += "  %6.2f GB/s" % (self.size / best / 1e9)
            if name in self.hashes:
                line += "  sha256 %s" % self.hashes[name]
            print(line)
        for name, one in self.same_as.items():
            if name in self.hashes and one in self.hashes and self.hashes[name] != self.hashes[one]:
                print("  OUTPUT DIFFERS: %s wrote other bytes than %s" % (name, one))


def run_destination(job, work, rows, floor, source, spec, repeat, cp_cmd=None, floor_cmd=None):
    for _ in range(repeat):
        out = fresh(work, "out")
        job.add("cp -r", timed(cp_cmd(out) if cp_cmd else ["cp", "-r", source + "/.", out], work))
        out = fresh(work, "out")
        job.add("floor", timed(floor_cmd(out) if floor_cmd else [floor, "copy", source, out], work))
        if not floor_cmd:
            out = fresh(work, "out")
            job.add("tool calls", timed([floor, "calls", source, out], work))
        for name, tool, words, one in rows:
            out = fresh(work, "out")
            job.add(name, timed([tool, spec, "/Llib.ini", "/V2", "/D" + out] + words, work))
            job.hashes[name] = tree_hash(os.path.join(work, out))
            if one:
                job.same_as[name] = one
    shutil.rmtree(os.path.join(work, "out"))


def run_in_place(job, work, rows, floor, repeat):
    for _ in range(repeat):
        shutil.rmtree(os.path.join(work, "copy"), ignore_errors=True)
        job.add("cp -r", timed(["cp", "-r", "tree10k", "copy"], work))
        job.add("floor", timed([floor, "inplace", "copy"], work))
        for name, tool, words, one in rows:
            shutil.rmtree(os.path.join(work, "copy"))
            subprocess.run(["cp", "-r", "tree10k", "copy"], cwd=work, check=True)
            job.add(name, timed([tool, "copy/*", "/Llib.ini", "/V1"] + words, work))
            job.hashes[name] = tree_hash(os.path.join(work, "copy"))
            if one:
                job.same_as[name] = one
    shutil.rmtree(os.path.join(work, "copy"))


def run_check(job, work, rows, repeat, words=("/C", "/Q")):
    """/C /Q of the 10,000 files once a run brought them up to date, beside one
    `cat` of them: the check reads every file once and writes nothing. With
    words /U /Q the same for writing only what changed, which writes nothing
    either."""
    current = os.path.join(work, "current")
    if os.path.exists(current):
        shutil.rmtree(current)
    subprocess.run(["cp", "-r", "tree10k", "current"], cwd=work, check=True)
    timed([rows[0][1], "current/*", "/Llib.ini", "/V2", "/Q"], work)
    names = sorted(os.listdir(current))
    before = tree_hash(current)
    for _ in range(repeat):
        job.add("floor", timed(["cat"] + [os.path.join("current", n) for n in names], work))
        for name, tool, run_words, one in rows:
            job.add(name, timed([tool, "current/*", "/Llib.ini", "/V2"] + list(words) + run_words,
                                work))
    if tree_hash(current) != before:
        print("  THE RUNS CHANGED THE TREE")
    shutil.rmtree(current)


def run_siblings(work, tools, repeat):
    """One run in a directory beside 50,000 sibling directories, as a ratio to the
    same run beside one: what the siblings cost."""
    runs = max(20, repeat * 4)  # a run takes milliseconds
    print("one run of 10 files in a directory with 1 and %d sibling directories, best of %d"
          % (SIBLINGS, runs))
    best = {}
    for _ in range(runs):
        for parent in ("sib1", "sib50k"):
            cwd = os.path.join(work, parent, SIBLING_RUN)
            out = fresh(work, "out")
            seconds = timed(["cp", "-r", ".", os.path.join("..", "..", out)], cwd)
            best[("cp -r", parent)] = min(seconds, best.get(("cp -r", parent), seconds))
            for name, tool in tools:
                out = fresh(work, "out")
                seconds = timed([tool, "*.c", "/L../../lib.ini", "/V2", "/D../../" + out], cwd)
                best[(name, parent)] = min(seconds, best.get((name, parent), seconds))
    shutil.rmtree(os.path.join(work, "out"))
    for name in ["cp -r"] + [name for name, _ in tools]:
        one = best[(name, "sib1")]
        many = best[(name, "sib50k")]
        print("  %-12s %8.4f s beside 1  %8.4f s beside %d  %5.2fx the run beside 1"
              % (name, one, many, SIBLINGS - 1, many / one))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", action="append", required=True, help="NAME=PATH, repeatable")
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--work", default=None, help="where the scratch directory is made")
    p.add_argument("--keep-inputs", default=None,
                   help="build the inputs here (or reuse them) and leave them")
    p.add_argument("--only", default=",".join(INPUTS))
    p.add_argument("--threads", default="1,2,4,default",
                   help="thread counts of the multi-file runs; 'default' runs without /J")
    a = p.parse_args()
    tools = []
    for item in a.tool:
        name, _, path = item.partition("=")
        tools.append((name, os.path.abspath(path)))
    which = a.only.split(",")
    counts = a.threads.split(",")
    if "1" not in counts:
        counts.insert(0, "1")  # the output every other count is compared with

    repository = os.path.realpath(os.path.dirname(HERE))
    for place in (a.keep_inputs, a.work):
        if place and (os.path.realpath(place) + os.sep).startswith(repository + os.sep):
            raise SystemExit("the benchmark works outside the repository")
    if a.keep_inputs:
        # Only a directory this benchmark made is reused: it removes and remakes
        # its outputs there.
        work = os.path.realpath(a.keep_inputs)
        marker = os.path.join(work, ".speed_bench_inputs")
        if os.path.isdir(work) and os.listdir(work) and not os.path.exists(marker):
            raise SystemExit("%s holds files this benchmark did not make" % work)
        os.makedirs(work, exist_ok=True)
        open(marker, "w").close()
    else:
        work = tempfile.mkdtemp(prefix="talvoren-speed-", dir=a.work)
    try:
        floor = os.path.join(work, "syscall_floor")
        subprocess.run(["cc", "-O2", "-std=c11", "-D_DEFAULT_SOURCE", "-o", floor,
                        os.path.join(HERE, "syscall_floor.c")], check=True)
        sizes = make_inputs(work, which)
        print("best of %d runs; cp -r and the floor into a fresh directory each run" % a.repeat)
        if "tree10k" in which:
            job = Job("10,000 files, mixed, into a destination", sizes["tree10k"])
            run_destination(job, work, thread_rows(tools, counts), floor, "tree10k", "tree10k/*",
                            a.repeat)
            job.report(a.repeat)
        if "flat100k" in which:
            job = Job("100,000 files flat, into a destination", sizes["flat100k"])
            run_destination(job, work, thread_rows(tools, counts), floor, "flat100k",
                            "flat100k/*", a.repeat)
            job.report(a.repeat)
        if "big1g" in which:
            job = Job("one 1 GB file (CR LF), few sections, into a destination", sizes["big1g"],
                      True)
            run_destination(job, work, plain_rows(tools), floor, "big1g", "big1g/*", a.repeat)
            job.report(a.repeat)
            for name, tool in tools:
                out = fresh(work, "out")
                print("  %-12s max RSS %d KB" % (
                    name, max_rss_kb([tool, "big1g/*", "/Llib.ini", "/V2", "/D" + out], work)))
            shutil.rmtree(os.path.join(work, "out"))
        if "many100m" in which:
            job = Job("one 100 MB file (LF), a section every 10 lines, into a destination",
                      sizes["many100m"], True)
            run_destination(job, work, plain_rows(tools), floor, "many100m", "many100m/*",
                            a.repeat)
            job.report(a.repeat)
        if "one" in which:
            job = Job("one file by name in a directory of 100,000 (floor: one readdir pass "
                      "and the copy)", 0)
            run_destination(
                job, work, plain_rows(tools), floor, "flat100k", "flat100k/" + ONE_NAME, a.repeat,
                cp_cmd=lambda out: ["cp", "flat100k/" + ONE_NAME, out],
                floor_cmd=lambda out: [floor, "one", "flat100k", ONE_NAME, out])
            job.times["cp file"] = job.times.pop("cp -r")
            job.report(a.repeat)
            job = Job("pattern %s (10 of 100,000) into a destination" % FEW_PATTERN, 0)
            run_destination(
                job, work, plain_rows(tools), floor, "flat100k", "flat100k/" + FEW_PATTERN,
                a.repeat,
                cp_cmd=lambda out: ["sh", "-c", "cp flat100k/%s %s" % (FEW_PATTERN, out)],
                floor_cmd=lambda out: [floor, "one", "flat100k", FEW_PATTERN, out])
            job.times["cp files"] = job.times.pop("cp -r")
            job.report(a.repeat)
        if "siblings" in which:
            run_siblings(work, tools, a.repeat)
        if "inplace" in which:
            job = Job("in place, 10,000 files (floor: copy and rename over the source; "
                      "cp -r for scale)", sizes["tree10k"])
            run_in_place(job, work, thread_rows(tools, counts), floor, a.repeat)
            job.report(a.repeat)
        if "check" in which:
            job = Job("check /C /Q of the 10,000 files up to date (floor: one cat of them)",
                      sizes["tree10k"])
            run_check(job, work, thread_rows(tools, counts), a.repeat)
            job.report(a.repeat)
        if "update" in which:
            job = Job("update /U /Q of the 10,000 files up to date (floor: one cat of them)",
                      sizes["tree10k"])
            run_check(job, work, thread_rows(tools, counts), a.repeat, ("/U", "/Q"))
            job.report(a.repeat)
    finally:
        if not a.keep_inputs:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

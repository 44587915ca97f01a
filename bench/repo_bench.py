#!/usr/bin/env python3
"""Times a check of a repository-like tree with git's ignore rules (/R /G /C, with
/T as well where the tool has it) beside a plain /R /C and one cat of the files.

The tree: --files source files in mixed languages (C, C++, headers, Python,
CMake, shell, YAML, Markdown, JavaScript) over about --dirs directories, each
holding a licence section in its language's comment style with an old body
(so every file would change); a .gitignore at the top that ignores build/,
*.log and node_modules/, and one lower .gitignore per top directory; an
ignored build/ directory of --build-files generated files and a few ignored
logs. The plain /R /C walks and checks the build directory too; /G skips it.
Each run is made --repeat times and the best time printed, with the ratios.

Usage: bench/repo_bench.py [--tool build-release/src/talvoren] [--files 10000]
                           [--dirs 500] [--build-files 3000] [--repeat 5]
Build the tool first (Release, no sanitizers): scripts/example.sh, or
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOREN_TESTS=OFF
  cmake --build build-release --target talvoren
"""

import argparse
import os
import random
import shutil
import subprocess
import tempfile
import time

# extension: (begin remark, end remark)
LANGUAGES = [
    (".c", "/*", "*/"), (".h", "/*", "*/"), (".cc", "//", ""), (".cpp", "//", ""),
    (".py", "#", ""), (".cmake", "#", ""), (".sh", "#", ""), (".yaml", "#", ""),
    (".md", "<!--", "-->"), (".js", "//", ""),
]


def tag(begin, end, closing, ident):
    text = begin + " " + ("/" if closing else "") + "TALV:" + ident + "."
    return text + (" " + end if end else "")


def source(rng, begin, end):
    lines = [tag(begin, end, False, "license"), "old licence text", tag(begin, end, True, "license")]
    for _ in range(rng.randint(20, 200)):
        lines.append("x = %d; // some code of a realistic length, more or less" % rng.randint(0, 10**6))
    return ("\n".join(lines) + "\n").encode()


def make_tree(root, files, dirs, build_files, rng):
    fan = max(1, round(dirs ** 0.5))
    places = [root]
    for a in range(fan):
        top = os.path.join(root, "mod%02d" % a)
        places.append(top)
        for b in range(fan):
            places.append(os.path.join(top, "part%02d" % b))
    for d in places:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(root, ".gitignore"), "w") as f:
        f.write("# generated\nbuild/\n*.log\nnode_modules/\n!keep.log\n")
    for a in range(fan):
        with open(os.path.join(root, "mod%02d" % a, ".gitignore"), "w") as f:
            f.write("/part00/*.tmp\n*.bak\n")
    checked = []
    for k in range(files):
        ext, begin, end = LANGUAGES[k % len(LANGUAGES)]
        path = os.path.join(places[k % len(places)], "f%05d%s" % (k, ext))
        with open(path, "wb") as f:
            f.write(source(rng, begin, end))
        checked.append(path)
    build = os.path.join(root, "build", "obj")
    os.makedirs(build)
    for k in range(build_files):
        with open(os.path.join(build, "gen%05d.c" % k), "wb") as f:
            f.write(source(rng, "/*", "*/"))
    for k in range(20):
        with open(os.path.join(places[k % len(places)], "run%02d.log" % k), "w") as f:
            f.write("log\n" * 100)
    return checked


def timed(cmd, cwd, ok=(0,)):
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode not in ok:
        raise SystemExit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd), r.stderr.decode()))
    return elapsed


def has_option(tool, letter, cwd):
    r = subprocess.run([tool, "nothing", "/" + letter, "/" + letter], cwd=cwd,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return b"unknown option" not in r.stdout


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default="build-release/src/talvoren")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--dirs", type=int, default=500)
    p.add_argument("--build-files", type=int, default=3000)
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--work", default=None)
    a = p.parse_args()
    tool = os.path.abspath(a.tool)
    work = tempfile.mkdtemp(prefix="talvoren-repo-bench-", dir=a.work)
    try:
        tree = os.path.join(work, "tree")
        checked = make_tree(tree, a.files, a.dirs, a.build_files, random.Random(18))
        with open(os.path.join(work, "lib.ini"), "w") as f:
            f.write("[license:1]\nnew licence text\n")
        with open(os.path.join(work, "files.txt"), "w") as f:
            f.write("\n".join(os.path.relpath(c, tree) for c in checked) + "\n")
        subprocess.run(["git", "init", "-q", "."], cwd=tree, check=True)
        options = ["/R", "/G", "/C", "/Q"]
        if has_option(tool, "T", work):
            options.insert(1, "/T")
        git_run = [tool, "*"] + options + ["/L../lib.ini", "/V1"]
        plain_run = [tool, "*", "/R", "/C", "/Q", "/L../lib.ini", "/V1"]
        cat_run = ["sh", "-c", "xargs cat <../files.txt >/dev/null"]
        print("tree: %d files in %d directories, and an ignored build directory of %d files"
              % (a.files, a.dirs, a.build_files))
        best = {}
        for name, cmd, ok in (("cat", cat_run, (0,)), ("plain", plain_run, (0, 6)),
                              ("git", git_run, (0, 6))):
            best[name] = min(timed(cmd, tree, ok) for _ in range(a.repeat))
        git_name = "talvoren * " + " ".join(options)
        width = max(len(git_name), 24)
        print("%-*s %.3f s" % (width, "cat of the files:", best["cat"]))
        print("%-*s %.3f s  (%.1f x cat)"
              % (width, "talvoren * /R /C /Q:", best["plain"], best["plain"] / best["cat"]))
        print("%-*s %.3f s  (%.1f x cat, %.2f x the plain check)"
              % (width, git_name + ":", best["git"], best["git"] / best["cat"],
                 best["git"] / best["plain"]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

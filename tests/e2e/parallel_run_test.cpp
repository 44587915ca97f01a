// Runs on four threads (/J4) beside the same runs on one (/J1): standard output
// and error, the exit code and every byte left in the directory are the same,
// also where a file in the middle fails and where an earlier file of the run
// changes a later one's source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

namespace fsys = std::filesystem;

std::string section_file(int i, const char* id = "x") {
    std::string text =
        "file " + std::to_string(i) + "\n/* TALV:" + id + ". */\nold\n/* /TALV:" + id + ". */\n";
    for (int line = 0; line < (i % 5) * 40; ++line) {
        text += "line " + std::to_string(line) + " of file " + std::to_string(i) + "\n";
    }
    return text;
}

// Every entry below `root`: a file as its bytes, a link as "-> target", a
// directory as "/".
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    const fsys::path base = fsys::u8path(root);
    for (auto it = fsys::recursive_directory_iterator(base); it != fsys::end(it); ++it) {
        const std::string name = fsys::relative(it->path(), base).generic_u8string();
        if (it->is_symlink()) {
            entries[name] = "-> " + fsys::read_symlink(it->path()).generic_u8string();
        } else if (it->is_directory()) {
            entries[name] = "/";
        } else {
            entries[name] = read_file(it->path().u8string());
        }
    }
    return entries;
}

struct parallel_case {
    const char* what;
    std::function<void(const scratch_dir&)> lay_out;
    std::vector<std::string> args;  // run in the scratch directory; /Llib.ini /V1 added
    int code;                       // of the run on one thread
};

// Forty files in src/, file `odd` (when not -1) given `odd_text`.
void forty(const scratch_dir& dir, int odd = -1, const std::string& odd_text = "") {
    make_dir(dir / "src");
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.c", i);
        write_file(dir / (std::string("src/") + name), i == odd ? odd_text : section_file(i));
    }
}

TEST(ParallelRun, FourThreadsLeaveWhatOneLeaves) {
    const std::string too_long = "/* TALV:x. */\nold\n/* /TALV:x. */\n" + std::string(2000, 'y');
    const parallel_case cases[] = {
        {"into a destination", [](const scratch_dir& d) { forty(d); }, {"src/*.c", "/Dout"}, 0},
        {"into a destination, an unknown id in the middle",
         [](const scratch_dir& d) { forty(d, 17, section_file(17, "nope")); },
         {"src/*.c", "/Dout"},
         3},
        {"in place, a line too long in the middle",
         [&](const scratch_dir& d) { forty(d, 25, too_long); },
         {"src/*.c"},
         4},
        {"in place, some files up to date (/U)",
         [](const scratch_dir& d) {
             forty(d);
             write_file(d / "src/f03.c", "/* TALV:x. */\nNEW\n/* /TALV:x. */\n");
             write_file(d / "src/f30.c", "no sections\n");
         },
         {"src/*.c", "/U"},
         0},
        {"check (/C) with stray tags",
         [](const scratch_dir& d) {
             forty(d);
             write_file(d / "src/f11.c", "TALV:x. stray\n");
         },
         {"src/*.c", "/C", "/Ax", "/T"},
         6},
        {"a tree into a destination (/R), a section added (/A)",
         [](const scratch_dir& d) {
             forty(d);
             make_dir(d / "src/sub");
             write_file(d / "src/sub/deep.c", section_file(3));
             write_file(d / "src/sub/plain.py", "print(1)\n");
         },
         {"src/*.*", "/R", "/Dout", "/Ay", "/T"},
         0},
        // The first pattern's outputs are the second one's sources.
        {"two patterns, one's outputs the other's sources",
         [](const scratch_dir& d) {
             forty(d);
             make_dir(d / "b");
             write_file(d / "b/f05.c", "in b\n");
         },
         {"src/*.c", "b/*.c", "/Db"},
         2},
        // A leftover temporary file among the sources: the run fails at it.
        {"in place over a leftover temporary file",
         [](const scratch_dir& d) {
             forty(d);
             write_file(d / "src/TALVOREN.$$$", section_file(99));
         },
         {"src/*.*"},
         2},
#ifndef _WIN32
        // A later source that is a link to an earlier one reads what the earlier
        // file's update left.
        {"in place, a link to an earlier source",
         [](const scratch_dir& d) {
             forty(d);
             fsys::create_symlink("f00.c", fsys::u8path(d / "src/zlink.c"));
         },
         {"src/*.c"},
         0},
        // A later source that is a link to an earlier file's output reads that
        // output as the earlier file left it, not as it stood before.
        {"into a destination, a link to an earlier output",
         [](const scratch_dir& d) {
             // A large first file: its output is written while the workers
             // are far ahead.
             std::string large = section_file(0);
             for (int line = 0; line < 40000; ++line) {
                 large += std::string(99, 'z') + "\n";
             }
             forty(d, 0, large);
             write_file(d / "out/f00.c", "before the run\n");
             fsys::create_symlink("../out/f00.c", fsys::u8path(d / "src/zlink.c"));
         },
         {"src/*.c", "/Dout"},
         0},
#endif
    };
    for (const parallel_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"/Llib.ini", "/V1"});
        run_result results[2];
        std::map<std::string, std::string> left[2];
        for (int k = 0; k < 2; ++k) {
            scratch_dir dir;
            write_file(dir / "lib.ini", "[x:1]\nNEW\n[y:1]\nadded\n");
            make_dir(dir / "out");
            c.lay_out(dir);
            std::vector<std::string> run = args;
            run.push_back(k == 0 ? "/J1" : "/J4");
            results[k] = run_tool(run, dir.path());
            left[k] = snapshot(dir.path());
        }
        EXPECT_EQ(results[0].exit_code, c.code) << results[0].out << results[0].err;
        EXPECT_EQ(results[1].exit_code, results[0].exit_code);
        EXPECT_EQ(results[1].out, results[0].out);
        EXPECT_EQ(results[1].err, results[0].err);
        EXPECT_EQ(left[1], left[0]);
    }
}

}  // namespace
}  // namespace talvoren::test

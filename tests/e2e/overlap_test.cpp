// Two in-place runs at once over one directory, with the same pattern and with
// disjoint ones, repeated: runs may fail, but every file ends up holding exactly
// its old bytes or exactly its new bytes, never another file's or a mix. (Fewer files
// and repetitions on Windows: every start of a program under Wine is slow.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn_support.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

#ifdef _WIN32
constexpr int file_count = 60;
constexpr int repetitions = 4;
#else
constexpr int file_count = 300;
constexpr int repetitions = 24;
#endif
constexpr unsigned seed = 20240915;

std::string file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.%s", i, i % 2 == 0 ? "c" : "h");
    return name;
}

// Lines behind the section, up to some 10 KB, so that files differ in size.
std::string filler(int i) {
    std::string text;
    for (int line = 0; line < (i % 7) * 25; ++line) {
        text += "filler line of file " + std::to_string(i) + " ............................\n";
    }
    return text;
}

// Every file's text is its own, before and after, so that a file that got
// another's text is seen.
std::string old_text(int i) {
    return "file " + std::to_string(i) + "\n/* TALV:x. */\nold " + std::to_string(i) +
           "\n/* /TALV:x. */\n" + filler(i);
}
std::string new_text(int i) {
    return "file " + std::to_string(i) + "\n/* TALV:x. */\nnew\n/* /TALV:x. */\n" + filler(i);
}

struct overlap_case {
    const char* what;
    const char* first;
    const char* second;
};

TEST(Overlap, TwoInPlaceRunsNeverMixFiles) {
    const overlap_case cases[] = {
        {"same pattern", "src/*", "src/*"},
        {"disjoint patterns", "src/*.c", "src/*.h"},
    };
    const std::string tool = guard_tool();
    std::mt19937 random(seed);
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.what);
        int mixed_runs = 0;
        for (int rep = 0; rep < repetitions; ++rep) {
            scratch_dir dir;
            make_dir(dir / "src");
            write_file(dir / "lib.ini", "[x:1]\nnew\n");
            for (int i = 0; i < file_count; ++i) {
                write_file(dir / ("src/" + file_name(i)), old_text(i));
            }
            // The second run starts a little later each time, up to a few milliseconds.
            const auto delay = std::chrono::microseconds(random() % 4000);
            const tool_process a = start_tool(tool, {c.first, "/Llib.ini", "/V1"}, dir.path());
            std::this_thread::sleep_for(delay);
            const tool_process b = start_tool(tool, {c.second, "/Llib.ini", "/V1"}, dir.path());
            ASSERT_NE(a, 0);
            ASSERT_NE(b, 0);
            const int code_a = wait_tool(a);
            const int code_b = wait_tool(b);
            // A run either completes or stops with a file error.
            EXPECT_TRUE(code_a == 0 || code_a == 2) << code_a;
            EXPECT_TRUE(code_b == 0 || code_b == 2) << code_b;
            int wrong = 0;
            for (int i = 0; i < file_count; ++i) {
                const std::string text = read_file(dir / ("src/" + file_name(i)));
                if (text != old_text(i) && text != new_text(i)) {
                    ++wrong;
                    if (wrong <= 3) {
                        ADD_FAILURE() << file_name(i) << " holds neither its old nor its new text"
                                      << " (repetition " << rep << ", seed " << seed << ")";
                    }
                }
            }
            mixed_runs += wrong > 0 ? 1 : 0;
        }
        EXPECT_EQ(mixed_runs, 0) << "of " << repetitions << " repetitions, seed " << seed;
    }
}

}  // namespace
}  // namespace talvoren::test

// /R on every host: files first, then each subdirectory walked whole; progress
// lines name a file by its path below the pattern's directory with the host's
// separator; with /D the directories that receive a file are made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/host.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char old_text[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char new_text[] = "/* TALV:x. */\nNEW\n/* /TALV:x. */\n";

// `path` ("a/b.c") with the host's separator, as progress lines show it.
std::string shown(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = host_path_separator();
        }
    }
    return path;
}

TEST(Walk, InPlaceAndIntoADestination) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nNEW\n");
    for (const char* sub : {"tree", "tree/sub", "tree/sub/deep", "tree/none", "out"}) {
        make_dir(dir / sub);
    }
    const std::vector<std::string> files = {"top.c", "sub/s.c", "sub/deep/d.c"};
    for (const std::string& name : files) {
        write_file(dir / ("tree/" + name), old_text);
    }
    write_file(dir / "tree/none/notes.txt", "text\n");
    std::string expected;
    for (const std::string& name : files) {
        expected += "Processing \"" + shown(name) + "\": completed - 1 substitution(s)\n";
    }

    const run_result copied = run_tool({"tree/*.c", "/R", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(sorted_lines(copied.out), sorted_lines(expected));
    EXPECT_EQ(copied.exit_code, 0);
    for (const std::string& name : files) {
        EXPECT_EQ(read_file(dir / ("out/" + name)), new_text) << name;
        EXPECT_EQ(read_file(dir / ("tree/" + name)), old_text) << name;
    }
    EXPECT_FALSE(file_exists(dir / "out/none"));

    const run_result in_place =
        run_tool({"*.c", "/R", "/Isub", "/L../lib.ini", "/V1"}, dir / "tree");
    EXPECT_EQ(in_place.out, "Processing \"top.c\": completed - 1 substitution(s)\n");
    EXPECT_EQ(read_file(dir / "tree/top.c"), new_text);
    EXPECT_EQ(read_file(dir / "tree/sub/s.c"), old_text);
}

}  // namespace
}  // namespace talvoren::test

// Project files on POSIX: their words follow the rules of the host's arguments,
// so a '/' in a file pattern or in a /L, /D or /P value separates directories;
// a first word that begins with /P but names no project file stays the pattern.
#include <gtest/gtest.h>

#include <string>

#include "example_files.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char stale[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char fresh[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

TEST(ProjectFilePosix, SlashesSeparateDirectories) {
    scratch_dir dir;
    make_dir(dir / "conf");
    make_dir(dir / "src");
    make_dir(dir / "out");
    make_dir(dir / "ci");
    write_file(dir / "conf/lib.ini", "[x:1]\nnew\n");
    write_file(dir / "src/a.c", stale);
    write_file(dir / "ci/t.rsp", "src/*.c /Lconf/lib.ini /V1 /Dout\n");
    run_result r = run_tool({"/Pci/t.rsp"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, completed("a.c"));
    EXPECT_EQ(read_file(dir / "out/a.c"), fresh);
    EXPECT_EQ(read_file(dir / "src/a.c"), stale);
}

// "/Pnot/here.c" is a pattern of the root directory's "Pnot", as it always was.
TEST(ProjectFilePosix, AFirstWordThatNamesNoFileStaysThePattern) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    run_result r = run_tool({"/Pnot-here/x.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: no files found matching \"x.c\"\n");
    r = run_tool({"/Pnot-here.rsp", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "TALVOREN: project file \"not-here.rsp\" not found\n");
}

// The example's own project file makes the run the README shows.
TEST(ProjectFilePosix, TheExamplesProjectFile) {
    scratch_dir dir;
    make_dir(dir / "example");
    make_dir(dir / "example/src");
    make_dir(dir / "out");
    make_dir(dir / "out/example");
    std::string expected_main;
    for (const embedded_file& file : embedded_files) {
        const std::string name = file.name;
        const std::string bytes(reinterpret_cast<const char*>(file.bytes), file.size);
        if (name.compare(0, 8, "example/") == 0) {
            write_file(dir / name, bytes);
        } else if (name == "tests/e2e/example_expected/main.c") {
            expected_main = bytes;
        }
    }
    run_result r = run_tool({"/Pexample/talvoren.rsp"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Processing \"hello.bat\": completed - 1 substitution(s)\n"
              "Processing \"index.html\": completed - 1 substitution(s)\n"
              "Processing \"main.c\": completed - 2 substitution(s)\n"
              "Processing \"notes.txt\": completed - 0 substitution(s)\n");
    EXPECT_EQ(read_file(dir / "out/example/main.c"), expected_main);
}

}  // namespace
}  // namespace talvoren::test

// Writing only what changed (/U) and quiet runs (/Q) through the built binary: a
// file that already holds its new text keeps its bytes, date and read-only state;
// the others are written as without /U; quiet runs name only files that are
// written, and the file an error concerns. (Inode, links and permission bits:
// e2e/posix/changed_only_posix_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char temporary[] = "TALVOREN.$$$";
const char library_text[] = "[x:1]\nnew\n";
const char out_of_date[] = "/* TALV:x. */\r\nold\r\nold\r\n/* /TALV:x. */\r\n";
const char up_to_date[] = "/* TALV:x. */\r\nnew\r\n/* /TALV:x. */\r\n";

// In 100 ns steps, which every host keeps exactly.
const file_time old_time = {978307200, 123456700};  // 2001-01-01

bool has_old_time(const std::string& path) {
    const file_time t = modified_time_of(path);
    return t.seconds == old_time.seconds && t.nanoseconds == old_time.nanoseconds;
}

std::string line(const std::string& name, int count, bool unchanged = false) {
    return "Processing \"" + name + "\": completed - " + std::to_string(count) +
           " substitution(s)" + (unchanged ? ", unchanged" : "") + "\n";
}

TEST(ChangedOnly, InPlaceAnUpToDateFileIsLeftAsItIs) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "same.c", up_to_date);
    write_file(dir / "stale.c", out_of_date);
    set_modified_time(dir / "same.c", old_time);
    set_read_only(dir / "same.c", true);  // stays read-only

    const run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/U"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, line("same.c", 1, true) + line("stale.c", 1));
    EXPECT_EQ(read_file(dir / "same.c"), up_to_date);
    EXPECT_TRUE(has_old_time(dir / "same.c"));
    EXPECT_TRUE(is_read_only(dir / "same.c"));
    EXPECT_EQ(read_file(dir / "stale.c"), up_to_date);
    EXPECT_FALSE(file_exists(dir / temporary));
    set_read_only(dir / "same.c", false);
}

// Into a destination: an equal copy keeps its date; a different one gets the new
// text, a missing one is made, and copies without substitutions carry the
// source's date, as without /U.
TEST(ChangedOnly, IntoADestinationOnlyDifferentCopiesAreWritten) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "same.c", out_of_date);
    write_file(dir / "stale.c", out_of_date);
    write_file(dir / "new.c", out_of_date);
    write_file(dir / "plain.c", "no sections");  // no line end: its copy gains CR LF
    set_modified_time(dir / "plain.c", old_time);
    make_dir(dir / "out");
    write_file(dir / "out/same.c", up_to_date);
    write_file(dir / "out/stale.c", "/* TALV:x. */\r\nnewer and longer\r\n/* /TALV:x. */\r\n");
    write_file(dir / "out/plain.c", "no sections, older");
    set_modified_time(dir / "out/same.c", old_time);

    const run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/U", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              line("new.c", 1) + line("plain.c", 0) + line("same.c", 1, true) + line("stale.c", 1));
    EXPECT_EQ(read_file(dir / "out/same.c"), up_to_date);
    EXPECT_TRUE(has_old_time(dir / "out/same.c"));
    EXPECT_EQ(read_file(dir / "out/stale.c"), up_to_date);
    EXPECT_EQ(read_file(dir / "out/new.c"), up_to_date);
    EXPECT_EQ(read_file(dir / "out/plain.c"), "no sections\r\n");
    EXPECT_TRUE(has_old_time(dir / "out/plain.c"));
    EXPECT_FALSE(file_exists(dir / (std::string("out/") + temporary)));
    EXPECT_EQ(read_file(dir / "stale.c"), out_of_date);

    // A copy that cannot be written ends the run as it would without /U.
    set_read_only(dir / "out/stale.c", true);
    write_file(dir / "stale.c", "/* TALV:x. */\nold\n/* /TALV:x. */\n");
    const run_result refused = run_tool({"stale.c", "/Llib.ini", "/V1", "/U", "/Dout"}, dir.path());
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.out, "TALVOREN: could not write file \"stale.c\" (source = dest?)\n");
    set_read_only(dir / "out/stale.c", false);
}

struct quiet_case {
    const char* what;
    std::vector<std::string> options;
    std::string out;
};

// Quiet: no line for a file that needs nothing written; an error's file is still
// named in front of its message.
TEST(Quiet, OnlyFilesThatAreWrittenAndErrorsAreShown) {
    const quiet_case cases[] = {
        {"in place", {"/Q"}, line("same.c", 1) + line("stale.c", 1)},
        {"in place, changed only", {"/Q", "/U"}, line("stale.c", 1)},
        {"into a destination",
         {"/Q", "/Dout"},
         line("plain.c", 0) + line("same.c", 1) + line("stale.c", 1)},
    };
    for (const quiet_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "plain.c", "no sections\n");
        write_file(dir / "same.c", up_to_date);
        write_file(dir / "stale.c", out_of_date);
        make_dir(dir / "out");
        std::vector<std::string> args = {"*.c", "/Llib.ini", "/V1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
    }
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "a.c", "no sections\n");
    write_file(dir / "b.c", "/* TALV:nope. */\n/* /TALV:nope. */\n");
    const run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/Q"}, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out,
              "Processing \"b.c\": aborted!\nTALVOREN: id \"nope\" not found in library "
              "w/specified version\n");
    write_file(dir / "b.c", "/* TALV:x. */\n" + std::string(2000, 'x') + "\n/* /TALV:x. */\n");
    const run_result too_long = run_tool({"*.c", "/Llib.ini", "/V1", "/Q", "/U"}, dir.path());
    EXPECT_EQ(too_long.exit_code, 4);
    EXPECT_EQ(too_long.out, "Processing \"b.c\": TALVOREN: string too long in \"b.c\"\n");
}

}  // namespace
}  // namespace talvoren::test

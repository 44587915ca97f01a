// Check rows (support/check_rows.h) that need what only POSIX hosts hold:
// symbolic links, FIFOs, names ending in a blank, names that differ in letter
// case only, and short names the layer gives by the DOS alias rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/check_rows.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

// Builds rows of source trees, arguments and expected exit codes, and hands each to
// expect_check_matches_run. One test holds rows where the run succeeds, the other rows where it
// ends with code 2 and a given message. The stale text has an x section still to be updated, with
// line ends chosen per file so that LF, CRLF and lone CR all occur. What a plain list of files
// can't express, such as a link or a FIFO, is made by a function in the row that gets the root
// directory.
std::string stale(const std::string& eol = "\n") {
    return "a" + eol + "/* TALV:x. */" + eol + "old" + eol + "/* /TALV:x. */" + eol;
}
const std::string lib = "/Llib.ini";

// Captures by value, because the row's function runs after the strings passed here are gone. The
// target is stored as written and resolved from the link's own directory: "../real/b.c" at
// s/link.c leads to real/b.c.
std::function<void(const std::string&)> link_at(const std::string& path,
                                                const std::string& target) {
    return [=](const std::string& root) {
        ASSERT_EQ(::symlink(target.c_str(), (root + "/" + path).c_str()), 0) << path;
    };
}

TEST(CheckFaithfulPosix, TheDiffNamesWhatTheRunWrites) {
    const std::vector<check_row> rows = {
        {"in place: a link is replaced at the file it leads to",
         {{"s/a.c", stale()}, {"real/b.c", stale("\r\n")}},
         {"s/*.c", lib, "/V1"},
         0,
         "",
         link_at("s/link.c", "../real/b.c")},
        {"/U in place: the same through a link beside its target",
         {{"s/a.c", stale()}, {"s/real.c", stale("\r")}},
         {"s/link.c", lib, "/V1", "/U"},
         0,
         "",
         link_at("s/link.c", "real.c")},
        {"/D: a link as the source gives a copy of its text",
         {{"real/b.c", stale()}, {"out/", ""}},
         {"s/*.c", lib, "/V1", "/Dout"},
         0,
         "",
         [](const std::string& root) {
             // No listed file lies under s, and symlink does not create parent directories.
             make_dir(root + "/s");
             ASSERT_EQ(::symlink("../real/b.c", (root + "/s/link.c").c_str()), 0);
         }},
        {"in place: a name that ends in a blank",
         {{"s/x.c ", stale()}, {"s/y .c", stale("\r\n")}},
         {"s/*", lib, "/V1"},
         0},
        {"/D: a name that ends in a blank, new and there",
         {{"s/x.c ", stale()}, {"s/z.c ", stale()}, {"out/z.c ", "there\n"}},
         {"s/*", lib, "/V1", "/Dout"},
         0},
        {"/D: outputs in both letter cases there: the exact name is written",
         {{"s/a.c", stale()}, {"out/a.c", "lower\n"}, {"out/A.C", "upper\n"}},
         {"s/a.c", lib, "/V1", "/Dout"},
         0},
        {"several patterns: an alias before the long name that would take it",
         {{"b/abcdef~1.c", stale()}, {"a/abcdefghij.c", stale("\r\n")}, {"out/", ""}},
         {"b/*", "a/*", lib, "/V1", "/Dout"},
         0},
    };
    // A fatal assertion inside the helper leaves only the helper, so later rows still run.
    for (const check_row& row : rows) {
        expect_check_matches_run(row);
    }
}

// Each row expects code 2. The alias is the first six letters and ~1: abcdefghij.c takes
// abcdef~1.c, which the later pattern's file then needs as its own name; with /R the same happens
// to a directory. In the leftover row, updating README uses up TALVOREN.$$$, so the file is gone
// when its own turn comes.
TEST(CheckFaithfulPosix, EndsWhereTheRunWouldFail) {
    const std::vector<check_row> rows = {
        {"several patterns: a name that is the alias an earlier new copy takes",
         {{"a/abcdefghij.c", stale()}, {"b/abcdef~1.c", stale()}, {"out/", ""}},
         {"a/*", "b/*", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: two files would be written to \"abcdef~1.c\""},
        {"/R: the alias of a new mirrored directory",
         {{"t/abcdefghij/x.c", stale()}, {"t/abcdef~1/x.c", stale()}, {"out/", ""}},
         {"t/*.c", "/R", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: two files would be written to \"abcdef~1/x.c\""},
        {"/R: two directories of the tree that differ in letter case only",
         {{"t/sub/b.c", stale()}, {"t/SUB/b.c", stale()}, {"out/", ""}},
         {"t/*.c", "/R", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: two files would be written to \"sub/b.c\""},
        {"/D: a FIFO at an output's name",
         {{"s/a.c", stale()}, {"s/b.c", stale()}, {"out/", ""}},
         {"s/a.c", "s/b.c", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: could not write file \"b.c\" (source = dest?)",
         [](const std::string& root) {
             // Opening a FIFO for writing normally blocks until a reader comes, so a plain open
             // would hang here instead of ending with code 2. It stands at the second source's
             // output, after a.c has had its turn.
             ASSERT_EQ(::mkfifo((root + "/out/b.c").c_str(), 0600), 0);
         }},
        {"in place: a leftover that the same pattern selects after a file that replaced it",
         {{"s/README", "# TALV:x.\nold\n# /TALV:x.\n"}, {"s/TALVOREN.$$$", "left over\n"}},
         {"s/*", lib, "/V1"},
         2,
         "TALVOREN: could not open file \"TALVOREN.$$$\""},
        {"in place: a link at the temporary name",
         {{"s/a.c", stale()}, {"elsewhere", "not to be written\n"}},
         {"s/a.c", lib, "/V1"},
         2,
         "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)",
         link_at("s/TALVOREN.$$$", "../elsewhere")},
    };
    for (const check_row& row : rows) {
        expect_check_matches_run(row);
    }
}

}  // namespace
}  // namespace talvoren::test

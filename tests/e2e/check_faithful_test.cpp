// A check says what the run does: its diff names exactly the entries the run
// writes, as the host holds them, and where the run fails the check fails the
// same way at the same file (support/check_rows.h runs each row). Rows that
// need names or entries only POSIX hosts hold: e2e/posix/check_faithful_posix_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_rows.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

// A source whose section x holds outdated text, each line ended by eol. With the default it
// differs from `current` only between the tags, "old" against L1 and L2, so a run has one section
// to replace. "\r" and "\r\n" give the same four lines for the rows about line ends.
std::string stale(const std::string& eol = "\n") {
    return "a" + eol + "/* TALV:x. */" + eol + "old" + eol + "/* /TALV:x. */" + eol;
}
// What stale() becomes once section x is filled in. As a source it needs no change; as out/b.c it
// equals the output of a stale s/b.c, so /U leaves it alone.
const std::string current = "a\n/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n";
const std::string lib = "/Llib.ini";

// The file at `path` and one in `source_dir` named by its short name, as the
// host gives it.
std::function<void(const std::string&)> source_named_by_short_name_of(
    const std::string& path, const std::string& source_dir) {
    // Captures by copy, because the row keeps this function and calls it later, when the strings
    // passed in may be gone.
    return [=](const std::string& root) {
        // "out/abcdefghij.c" gives "out". The path needs a slash: without one the whole path would
        // become a directory, and the file below could not be written.
        make_dir(root + "/" + path.substr(0, path.rfind('/')));
        // Written before its short name is asked for, since a host gives short names only to
        // entries that exist.
        write_file(root + "/" + path, "there\n");
        make_dir(root + "/" + source_dir);
        // The short name is the source's whole name, so its output below the destination has that
        // name too and reaches the long-named file already there.
        write_file(root + "/" + source_dir + "/" + short_name_of(root + "/" + path), stale());
    };
}

TEST(CheckFaithful, TheDiffNamesWhatTheRunWrites) {
    const std::vector<check_row> rows = {
        {"in place: CR LF, CR and LF files, one up to date, one without sections",
         {{"s/crlf.c", stale("\r\n")},
          {"s/cr.c", stale("\r")},
          {"s/lf.c", stale()},
          {"s/same.c", current},
          {"s/plain.c", "no sections"}},
         {"s/*.c", lib, "/V1"},
         0},
        {"in place with /R",
         {{"t/x.c", stale()}, {"t/sub/b.c", stale("\r\n")}},
         {"t/*.c", "/R", lib, "/V1"},
         0},
        {"/D: the output there in another letter case",
         {{"src/a.c", stale()}, {"out/A.C", "there\n"}},
         {"src/a.c", lib, "/V1", "/Dout"},
         0},
        {"/D /R: mirrored directories there in another letter case, CR and CR LF files",
         {{"t/x.c", stale("\r\n")},
          {"t/sub/b.c", stale()},
          {"t/sub/c.c", stale("\r")},
          {"out/SUB/b.c", "there\n"}},
         {"t/*.c", "/R", lib, "/V1", "/Dout"},
         0},
        {"/D: the output reached by its short name",
         {{"out/", ""}},
         {"src/*", lib, "/V1", "/Dout"},
         0,
         "",
         source_named_by_short_name_of("out/abcdefghij.c", "src")},
        {"/D: a new empty file beside a new one",
         {{"s/empty.c", ""}, {"s/a.c", stale()}, {"out/", ""}},
         {"s/*.c", lib, "/V1", "/Dout"},
         0},
        {"/U /D: a copy that differs, one up to date and a new one",
         {{"s/a.c", stale()},
          {"s/b.c", stale()},
          {"s/c.c", stale("\r\n")},
          {"out/a.c", "there\n"},
          {"out/b.c", current}},
         {"s/a.c", "s/b.c", "s/c.c", lib, "/V1", "/Dout", "/U"},
         0},
    };
    for (const check_row& row : rows) {
        expect_check_matches_run(row);
    }
}

// Where the run would fail, so does the check: the same message and code, at
// the same file.
TEST(CheckFaithful, EndsWhereTheRunWouldFail) {
    // The expected text may be a part of the message: the first row stops at the opening quote. A
    // "Processing" prefix pins the file: with /U in place, s/a.c is current and needs no temporary
    // file, so the failure comes at b.c; into a destination both copies differ, so it comes at
    // a.c. A selected leftover alone fails on writing, as source and temporary file are one.
    // Behind README it fails on opening: README's temporary file took its place and was then
    // renamed away.
    const std::vector<check_row> rows = {
        {"/D: two outputs, one named by the short name of a file there",
         {{"a/abcdefghij.c", stale()}},
         {"a/*", "b/*", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: two files would be written to \"",
         source_named_by_short_name_of("out/abcdefghij.c", "b")},
        {"/D: a directory at an output's name",
         {{"s/a.c", stale()}, {"s/b.c", stale()}, {"out/b.c/", ""}},
         {"s/a.c", "s/b.c", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: could not write file \"b.c\" (source = dest?)"},
        {"/D: a read-only file at an output's name",
         {{"s/a.c", stale()}, {"s/b.c", stale()}, {"out/b.c", "there\n"}},
         {"s/a.c", "s/b.c", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: could not write file \"b.c\" (source = dest?)",
         [](const std::string& root) { set_read_only(root + "/out/b.c", true); }},
        {"/R /D: a file where a mirror directory must go",
         {{"t/x.c", stale()}, {"t/sub/b.c", stale()}, {"out/sub", "a file\n"}},
         {"t/*.c", "/R", lib, "/V1", "/Dout"},
         2,
         "TALVOREN: could not create directory \"sub\""},
        {"in place: a selected leftover temporary file",
         {{"s/TALVOREN.$$$", "left over\n"}},
         {"s/TALVOREN.$$$", lib, "/V1"},
         2,
         "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)"},
        {"in place: a selected leftover that an earlier file's temporary file replaced",
         {{"s/README", "# TALV:x.\nold\n# /TALV:x.\n"}, {"s/TALVOREN.$$$", "left over\n"}},
         {"s/README", "s/TALVOREN.$$$", lib, "/V1"},
         2,
         "TALVOREN: could not open file \"TALVOREN.$$$\""},
        {"in place: a directory at the temporary name",
         {{"s/a.c", stale()}, {"s/TALVOREN.$$$/", ""}},
         {"s/a.c", lib, "/V1"},
         2,
         "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)"},
        {"/U in place: a read-only file at the temporary name, beside a file that differs",
         {{"s/a.c", current}, {"s/b.c", stale()}, {"s/TALVOREN.$$$", "left over\n"}},
         {"s/a.c", "s/b.c", lib, "/V1", "/U"},
         2,
         "Processing \"b.c\": TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)",
         [](const std::string& root) { set_read_only(root + "/s/TALVOREN.$$$", true); }},
        {"/U /D: a directory at the temporary name beside a copy that differs",
         {{"s/a.c", stale()},
          {"s/b.c", stale()},
          {"out/a.c", stale()},
          {"out/b.c", "there\n"},
          {"out/TALVOREN.$$$/", ""}},
         {"s/a.c", "s/b.c", lib, "/V1", "/Dout", "/U"},
         2,
         "Processing \"a.c\": TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)"},
        {"/U in place: the same leftover, replaced where the text differs",
         {{"s/README", "# TALV:x.\nold\n# /TALV:x.\n"}, {"s/TALVOREN.$$$", "left over\n"}},
         {"s/README", "s/TALVOREN.$$$", lib, "/V1", "/U"},
         2,
         "TALVOREN: could not open file \"TALVOREN.$$$\""},
    };
    for (const check_row& row : rows) {
        expect_check_matches_run(row);
    }
}

}  // namespace
}  // namespace talvoren::test

// Comment styles by language (/T), sections added where missing (/A), stray tags,
// and the check's split output through the built binary, on every host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[license:1]\nCopyright X.\n[notice:1]\nN1\nN2\n";

struct tree_file {
    std::string name;
    std::string before;
    std::string after;  // what a run leaves
};

void write_files(const scratch_dir& dir, const std::vector<tree_file>& files) {
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "src");
    for (const tree_file& f : files) {
        write_file(dir / ("src/" + f.name), f.before);
    }
}

// One /T run over the languages of a repository: each file is read in its own
// style, a file the table does not know is skipped and left alone, and a tag in
// another file's style is not read.
TEST(Languages, ByLanguageInPlace) {
    const std::vector<tree_file> files = {
        {"db.cc", "// TALV:license.\nold\n// /TALV:license.\n",
         "// TALV:license.\nCopyright X.\n// /TALV:license.\n"},
        {"CMakeLists.txt", "# TALV:license.\nold\n# /TALV:license.\nproject(x)\n",
         "# TALV:license.\nCopyright X.\n# /TALV:license.\nproject(x)\n"},
        {"README.md", "<!-- TALV:license. -->\r\nold\r\n<!-- /TALV:license. -->\r\n",
         "<!-- TALV:license. -->\r\nCopyright X.\r\n<!-- /TALV:license. -->\r\n"},
        {"q.sql", "-- TALV:notice.\n-- /TALV:notice.\n",
         "-- TALV:notice.\nN1\nN2\n-- /TALV:notice.\n"},
        {"x.c", "// TALV:license.\nold\n// /TALV:license.\n",
         "// TALV:license.\nold\n// /TALV:license.\n"},
        {"logo.png", "# TALV:license.\n", "# TALV:license.\n"},
    };
    scratch_dir dir;
    write_files(dir, files);
    const run_result r = run_tool({"src/*", "/Llib.ini", "/V1", "/T"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sorted_lines(r.out),
              completed("CMakeLists.txt") + completed("README.md") + completed("db.cc") +
                  "Processing \"logo.png\": skipped - comment style unknown\n" +
                  completed("q.sql") + completed("x.c", 0));
    for (const tree_file& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(read_file(dir / ("src/" + f.name)), f.after);
    }
    // Quiet, a skipped file gets no line; /B and /E win over the table, each on
    // its own.
    const run_result quiet = run_tool({"src/logo.png", "/Llib.ini", "/V1", "/T", "/Q"}, dir.path());
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.out, "");
    const run_result given =
        run_tool({"src/x.c", "/Llib.ini", "/V1", "/T", "/B//", "/E"}, dir.path());
    EXPECT_EQ(given.out, completed("x.c"));
    EXPECT_EQ(read_file(dir / "src/x.c"), "// TALV:license.\nCopyright X.\n// /TALV:license.\n");
}

// Into a destination, a skipped file is not written there either.
TEST(Languages, ByLanguageIntoADestination) {
    scratch_dir dir;
    write_files(dir, {{"a.py", "# TALV:license.\n# /TALV:license.\n", ""}, {"b.bin", "x", ""}});
    make_dir(dir / "out");
    const run_result r = run_tool({"src/*", "/Llib.ini", "/V1", "/T", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "out/a.py"), "# TALV:license.\nCopyright X.\n# /TALV:license.\n");
    EXPECT_FALSE(file_exists(dir / "out/b.bin"));
}

// /A adds what is missing, in order, in each file's style and line ends, below a
// line that must stay first; a second run finds nothing to do.
TEST(Languages, AddMissingSections) {
    const std::vector<tree_file> files = {
        {"run.sh", "#!/bin/sh\necho\n",
         "#!/bin/sh\n# TALV:license.\nCopyright X.\n# /TALV:license.\n# TALV:notice.\nN1\nN2\n"
         "# /TALV:notice.\n\necho\n"},
        {"a.c", "int a;\r\n",
         "/* TALV:license. */\r\nCopyright X.\r\n/* /TALV:license. */\r\n/* TALV:notice. */\r\n"
         "N1\r\nN2\r\n/* /TALV:notice. */\r\n\r\nint a;\r\n"},
        {"has.cc", "// TALV:License.\nold\n// /TALV:License.\n",
         "// TALV:notice.\nN1\nN2\n// /TALV:notice.\n\n// TALV:License.\nCopyright X.\n"
         "// /TALV:License.\n"},
    };
    scratch_dir dir;
    write_files(dir, files);
    const std::vector<std::string> args = {"src/*",     "/Llib.ini", "/V1",      "/T",
                                           "/Alicense", "/Anotice",  "/ALICENSE"};
    const run_result r = run_tool(args, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sorted_lines(r.out),
              "Processing \"a.c\": completed - 0 substitution(s), 2 section(s) inserted\n"
              "Processing \"has.cc\": completed - 1 substitution(s), 1 section(s) inserted\n"
              "Processing \"run.sh\": completed - 0 substitution(s), 2 section(s) inserted\n");
    for (const tree_file& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(read_file(dir / ("src/" + f.name)), f.after);
    }
    std::vector<std::string> check = args;
    check.push_back("/C");
    const std::string later_warnings =
        "warning: \"a.c\" line 2: \"TALV:\" outside a tag of this file's comment style\n"
        "warning: \"a.c\" line 6: \"/TALV:\" outside a tag of this file's comment style\n";
    const run_result again = run_tool(check, dir.path());
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "");
    for (const tree_file& f : files) {
        EXPECT_EQ(read_file(dir / ("src/" + f.name)), f.after);
    }
}

// With /C a file that would get a section differs: its diff shows the addition.
TEST(Languages, CheckShowsTheAddition) {
    scratch_dir dir;
    write_files(dir, {{"a.py", "import os\n", ""}});
    const run_result r =
        run_tool({"src/a.py", "/Llib.ini", "/V1", "/T", "/Alicense", "/C"}, dir.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out,
              "--- a/src/a.py\n+++ b/src/a.py\n@@ -1 +1,5 @@\n+# TALV:license.\n+Copyright X.\n"
              "+# /TALV:license.\n+\n import os\n");
    EXPECT_EQ(r.err,
              "Processing \"a.py\": completed - 0 substitution(s), 1 section(s) inserted\n"
              "check: 1 file(s) would change, 0 up to date, 0 stray tag(s), 0 skipped (comment "
              "style unknown)\n");
    EXPECT_EQ(read_file(dir / "src/a.py"), "import os\n");
}

struct refusal_case {
    const char* what;
    std::vector<std::string> options;
    int code;
    std::string message;
};

// Remarks are never guessed for an addition, and an addition that could not be
// made ends the run before any file is touched.
TEST(Languages, AdditionsRefused) {
    const refusal_case cases[] = {
        {"no style", {"/Alicense"}, 1, "/A needs the comment style: give /T or /B"},
        {"a file the table does not know",
         {"/T", "/Alicense"},
         1,
         "no comment style known for \"z.bin\" (give /B, or leave it out with /I)"},
        {"not in the library",
         {"/T", "/Amissing"},
         3,
         "id \"missing\" not found in library w/specified version"},
        {"a full stop", {"/T", "/Aa.b"}, 1, "invalid section id to add (a.b)"},
        {"empty", {"/T", "/A"}, 1, "invalid section id to add ()"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_files(dir, {{"a.c", "int a;\n", ""}, {"z.bin", "z", ""}});
        std::vector<std::string> args = {"src/*", "/Llib.ini", "/V1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, "TALVOREN: " + c.message + "\n");
        EXPECT_EQ(read_file(dir / "src/a.c"), "int a;\n");
        EXPECT_FALSE(file_exists(dir / "src/TALVOREN.$$$"));
    }
    // With /B every file has its remarks, known to the table or not.
    scratch_dir dir;
    write_files(dir, {{"z.bin", "z\n", ""}});
    const run_result r = run_tool({"src/*", "/Llib.ini", "/V1", "/B;", "/Alicense"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "src/z.bin"),
              "; TALV:license.\nCopyright X.\n; /TALV:license.\n\nz\n");
}

// A line with the keyword outside the file's own tags is a warning with its
// line with /C and /A, and the exit code is 6; a run without them says nothing.
TEST(Languages, StrayTags) {
    const std::string source =
        "int a;\n// TALV:license.\n/* TALV:license. */\n/* /TALV:license. */\n"
        "x // /TALV:license.\n";
    const std::string warnings =
        "warning: \"a.c\" line 2: \"TALV:\" outside a tag of this file's comment style\n"
        "warning: \"a.c\" line 5: \"/TALV:\" outside a tag of this file's comment style\n";
    scratch_dir dir;
    write_files(dir, {{"a.c", source, ""}});
    const std::string updated =
        "int a;\n// TALV:license.\n/* TALV:license. */\nCopyright X.\n"
        "/* /TALV:license. */\nx // /TALV:license.\n";

    const run_result check = run_tool({"src/a.c", "/Llib.ini", "/V1", "/C", "/Q"}, dir.path());
    EXPECT_EQ(check.exit_code, 6);
    EXPECT_EQ(check.err, completed("a.c") + warnings +
                             "check: 1 file(s) would change, 0 up to date, 2 stray tag(s)\n");

    const run_result plain = run_tool({"src/a.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(read_file(dir / "src/a.c"), updated);

    // Up to date, the strays alone make the check fail, quiet or not.
    const std::string later_warnings =
        "warning: \"a.c\" line 2: \"TALV:\" outside a tag of this file's comment style\n"
        "warning: \"a.c\" line 6: \"/TALV:\" outside a tag of this file's comment style\n";
    const run_result again = run_tool({"src/a.c", "/Llib.ini", "/V1", "/C", "/Q"}, dir.path());
    EXPECT_EQ(again.exit_code, 6);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err,
              later_warnings + "check: 0 file(s) would change, 1 up to date, 2 stray tag(s)\n");

    const run_result added =
        run_tool({"src/a.c", "/Llib.ini", "/V1", "/T", "/Alicense"}, dir.path());
    EXPECT_EQ(added.exit_code, 6);
    EXPECT_EQ(added.out, completed("a.c"));
    EXPECT_EQ(added.err, later_warnings);
    EXPECT_EQ(read_file(dir / "src/a.c"), updated);

    // A stray tag may be the section in another style: nothing is added to the
    // file until it is mended.
    write_file(dir / "src/b.c", "int b;\n// TALV:notice.\n");
    const run_result kept = run_tool({"src/b.c", "/Llib.ini", "/V1", "/T", "/Anotice"}, dir.path());
    EXPECT_EQ(kept.exit_code, 6);
    EXPECT_EQ(kept.out, completed("b.c", 0));
    EXPECT_EQ(kept.err,
              "warning: \"b.c\" line 2: \"TALV:\" outside a tag of this file's comment style\n");
    EXPECT_EQ(read_file(dir / "src/b.c"), "int b;\n// TALV:notice.\n");
}

// With /C standard output is the diff alone, whatever else happens: an error's
// message goes to standard error as well.
TEST(Languages, CheckKeepsStandardOutputForTheDiff) {
    scratch_dir dir;
    write_files(dir, {{"a.c", "/* TALV:license. */\nold\n/* /TALV:license. */\n", ""},
                      {"b.c", "/* TALV:nothing. */\n/* /TALV:nothing. */\n", ""}});
    const run_result r = run_tool({"src/a.c", "src/b.c", "/Llib.ini", "/V1", "/C"}, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out,
              "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,3 +1,3 @@\n /* TALV:license. */\n-old\n"
              "+Copyright X.\n /* /TALV:license. */\n");
    EXPECT_EQ(r.err, completed("a.c") +
                         "Processing \"b.c\": aborted!\nTALVOREN: id \"nothing\" not found in "
                         "library w/specified version\n");
    const run_result bad = run_tool({"src/a.c", "/Llib.ini", "/V1", "/Z", "/C"}, dir.path());
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "TALVOREN: unknown option: /Z\n");
}

}  // namespace
}  // namespace talvoren::test

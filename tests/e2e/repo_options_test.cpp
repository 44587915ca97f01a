// The options for working in a repository, through the built binary: --help and
// --version, project files (/P) and git's ignore rules (/G).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"
#include "driver/help.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char stale[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char fresh[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += "[" + a + "] ";
    }
    return text;
}

TEST(HelpAndVersion, EachAloneAnswersOnStandardOutput) {
    scratch_dir dir;
    run_result help = run_tool({"--help"}, dir.path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(help.out.find("Press any key"), std::string::npos);
    for (const char* option : {"/L", "/V", "/S", "/D", "/B", "/E", "/X", "/C", "/U", "/Q", "/R",
                               "/I", "/F", "/T", "/A", "/G", "/P"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(help.out.find("  6  "), std::string::npos);

    run_result version = run_tool({"--version"}, dir.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string("talvoren ") + talvoren_version + "\n");
}

// Every other tail of fewer than three words shows the usage text, as before;
// with three words "--help" is a file pattern like any other word.
TEST(HelpAndVersion, OtherShortTailsKeepTheUsageText) {
    scratch_dir dir;
    const std::vector<std::vector<std::string>> calls = {
        {"-h"}, {"--HELP"}, {"--help", "/C"}, {"/?"}, {"--version", "x"}, {"-V"}};
    for (const auto& args : calls) {
        SCOPED_TRACE(joined(args));
        run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Use:  TALVOREN spec /Llib /Vver"), std::string::npos);
        EXPECT_NE(r.err.find("Press any key..."), std::string::npos);
    }
    run_result r = run_tool({"--help", "/V1", "/Q"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "TALVOREN: library file not specified\n");
    EXPECT_EQ(r.err, "");
}

struct project_case {
    const char* name;
    std::string project;  // the text of t.rsp
    std::vector<std::string> args;
    int version;  // the library version a.c got
};

// A project file's words stand where the /P word stood: options and patterns,
// in any number per line, blank and comment lines skipped, quotes as on the
// command line, every line end.
TEST(ProjectFile, WordsStandWhereTheOptionStood) {
    const project_case cases[] = {
        {"everything", "a.c /Llib.ini /V1\n", {"/Pt.rsp"}, 1},
        {"options first", "/Llib.ini /V1 a.c\n", {"/Pt.rsp"}, 1},
        {"after a pattern", "/Llib.ini\n/V1\n", {"a.c", "/Pt.rsp"}, 1},
        {"lower case", "/llib.ini /v1\n", {"a.c", "/pt.rsp"}, 1},
        {"comments and blanks",
         "# update\n\n   # indented\n  a.c  \n\n/Llib.ini /V1",
         {"/Pt.rsp"},
         1},
        {"CR LF and CR", "a.c\r\n/Llib.ini\r/V1\r\n", {"/Pt.rsp"}, 1},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a.c /Llib.ini /V1\n",
         {"/Pt.rsp"},
         1},
        {"later words win", "a.c /Llib.ini /V2\n", {"/Pt.rsp", "/V1"}, 1},
        {"project words win", "/V2\n", {"a.c", "/Llib.ini", "/V1", "/Pt.rsp"}, 2},
    };
    for (const project_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_file(dir / "lib.ini", "[x:1]\nnew\n[x:2]\nnewer\n");
        write_file(dir / "a.c", stale);
        write_file(dir / "t.rsp", c.project);
        run_result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, completed("a.c"));
        EXPECT_EQ(read_file(dir / "a.c"),
                  c.version == 1 ? fresh : "/* TALV:x. */\nnewer\n/* /TALV:x. */\n");
    }
}

TEST(ProjectFile, QuotedPatternWithABlank) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "my file.c", stale);
    write_file(dir / "t.rsp", "\"my file.c\" \"/Llib.ini\" /V1\n");
    run_result r = run_tool({"/Pt.rsp"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, completed("my file.c"));
    EXPECT_EQ(read_file(dir / "my file.c"), fresh);
}

struct project_fault {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out;
};

// What ends the run: a missing project file, one that names another; a tail that
// is short once the project file's words are in shows the usage text.
TEST(ProjectFile, FaultsEndTheRunWithCodeOne) {
    const project_fault cases[] = {
        {"missing", {"/Pnone.rsp", "/Q"}, 1, "TALVOREN: project file \"none.rsp\" not found\n"},
        {"missing later",
         {"a.c", "/Pnone.rsp", "/V1"},
         1,
         "TALVOREN: project file \"none.rsp\" not found\n"},
        {"a directory", {"a.c", "/Psub", "/V1"}, 1, "TALVOREN: project file \"sub\" not found\n"},
        {"nested",
         {"/Pouter.rsp"},
         1,
         "TALVOREN: project file \"outer.rsp\" names another project file (/Pt.rsp)\n"},
        {"empty value", {"a.c", "/P", "/V1"}, 1, "TALVOREN: project file \"\" not found\n"},
        {"unknown option inside", {"/Pbad.rsp"}, 1, "TALVOREN: unknown option: /Z\n"},
    };
    for (const project_fault& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_file(dir / "lib.ini", "[x:1]\nnew\n");
        write_file(dir / "a.c", stale);
        write_file(dir / "t.rsp", "a.c /Llib.ini /V1\n");
        write_file(dir / "outer.rsp", "a.c\n/Pt.rsp\n");
        write_file(dir / "bad.rsp", "a.c /Llib.ini /V1 /Z\n");
        make_dir(dir / "sub");
        run_result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / "a.c"), stale);
    }
    // A check typed beside the project file keeps the message off standard output.
    {
        scratch_dir dir;
        run_result r = run_tool({"/Pnone.rsp", "/C"}, dir.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "TALVOREN: project file \"none.rsp\" not found\n");
    }
    scratch_dir dir;
    write_file(dir / "short.rsp", "# only a pattern\na.c\n");
    run_result r = run_tool({"/Pshort.rsp", "/C"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Press any key..."), std::string::npos);
}

// /G: what git ignores is skipped, ".git" is never entered, with /R at every
// level and without /R in the pattern's directory.
TEST(GitIgnoreOption, SkipsWhatGitIgnores) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    make_dir(dir / ".git");
    make_dir(dir / ".git/info");
    write_file(dir / ".git/info/exclude", "local.c\n");
    write_file(dir / ".git/hook.c", stale);
    write_file(dir / ".gitignore", "build/\n*.gen.c\nvendor/*\n!vendor/kept/\n");
    for (const char* name : {"a.c", "local.c", "x.gen.c", "build/b.c", "src/c.c", "src/y.gen.c",
                             "src/build/d.c", "vendor/v.c", "vendor/kept/k.c", "src/own.c"}) {
        const std::string path = name;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            std::string parent = path.substr(0, slash);
            for (std::size_t at = 0; (at = parent.find('/', at + 1)) != std::string::npos;) {
                if (!file_exists(dir / parent.substr(0, at)))
                    make_dir(dir / parent.substr(0, at));
            }
            if (!file_exists(dir / parent))
                make_dir(dir / parent);
        }
        write_file(dir / name, stale);
    }
    write_file(dir / "src/.gitignore", "own.c\n!y.gen.c\n");

    run_result r = run_tool({"*.c", "/R", "/G", "/Llib.ini", "/V1", "/Q"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"a.c", "src/c.c", "src/y.gen.c", "vendor/kept/k.c"}) {
        EXPECT_EQ(read_file(dir / name), fresh) << name;
    }
    for (const char* name : {"local.c", "x.gen.c", "build/b.c", "src/build/d.c", "vendor/v.c",
                             "src/own.c", ".git/hook.c"}) {
        EXPECT_EQ(read_file(dir / name), stale) << name;
    }

    // Without /R only the pattern's own directory, by the same rules.
    write_file(dir / "x.gen.c", stale);
    write_file(dir / "a.c", stale);
    write_file(dir / "src/c.c", stale);
    r = run_tool({"*.c", "/G", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, completed("a.c"));
    EXPECT_EQ(read_file(dir / "x.gen.c"), stale);
    EXPECT_EQ(read_file(dir / "src/c.c"), stale);

    // A pattern in an ignored directory selects nothing.
    r = run_tool({"build/*.c", "/G", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: no files found matching \"*.c\"\n");
}

}  // namespace
}  // namespace talvoren::test

// The command line as a user meets it: usage gate, option errors and the order of
// the checks, through the built binary.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

// The usage test compares this text byte for byte with the end of standard error, so a change to
// the program's help must be made here too. It is an array and not a pointer so that sizeof minus
// 1 gives its length.
const char usage_text[] =
    "Use:  TALVOREN spec /Llib /Vver [/Sxy] [/Ddest] [/Brem_begin] [/Erem_end] [/X]\n"
    "Desc:\n"
    "      Open each file in spec, updating all sections to version ver using the\n"
    "      library lib. Each section is a block of text starting with:\n"
    "      \"b TALV:id. e\" and ending with \"b /TALV:id. e\"; 'b' and 'e' are re-\n"
    "      mark strings which can be specified with parameters /B and /E, or are\n"
    "      guessed according to source file extension. Start tokens guessed:\n\n"
    "      .C .H .API     = /*    .CPP .HPP = //   .PRG .CH = *   .HTM    = <!--\n"
    "      .INI .SYS .BAT = rem   .MNU      = ;    .ASM     = #   other   = #\n\n"
    "      End tokens guessed: */ for .C, .H, .API; --> for .HTM, empty string\n"
    "      otherwise; any text can follow 'id.' and is simply ignored.\n\n"
    "      If a destination directory is specified (/D), updated files are created\n"
    "      in that directory with original names; else, files are updated in\n"
    "      place, i.e. original files are overwritten. Parameter /X can be used\n"
    "      to avoid long file name matching under Windows 95 (this program supports\n"
    "      long names otherwise). Filespec can include multiple * and ? even under\n"
    "      real Ms-Dos.\n"
    "\nPress any key..."
    "\n\n      The library file is a text file formatted like an .INI file for Windows;\n"
    "      each section starts with [id:ver] and ends with the next section or the\n"
    "      end of file. The characters '[' and ']' enclosing id:ver can be changed\n"
    "      by using parameter /Sxy - x stands for prefix and y for suffix (each one\n"
    "      is 1 character long).\n"
    "      Error level is set on exit to:\n\n"
    "      0  no errors                 1  missing/wrong command line parameters\n"
    "      2  read/write/open error     3  id not found/syntax error\n"
    "      4  string too long           5  insufficient memory\n\n"
    "      All strings are case sensitive; Dos/Windows, Macintosh and Unix text\n"
    "      files are supported. All existing files are overwritten without notice.\n";

// Brackets keep an empty word or one with spaces visible in a failure trace.
std::string args_text(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args)
        text += "[" + a + "] ";
    return text;
}

TEST(UsageGate, FewerThanThreeWordsShowUsageAndExitZero) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[a:1]\nx\n");
    // No word, one word or two. Only the count matters at this gate: "/Q" "/Z" shows the usage
    // with exit code 0, though /Z in a longer command line is an error with exit code 1.
    const std::vector<std::vector<std::string>> calls = {
        {}, {"*.c"}, {"*.c", "/Llib.ini"}, {"/Q", "/Z"}, {"\"\""}};
    for (const auto& args : calls) {
        SCOPED_TRACE(args_text(args));
        run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        // An ASSERT, because the subtraction below is unsigned and would wrap around if standard
        // error were shorter than the usage text. The minus 1 leaves out the literal's terminating
        // null.
        ASSERT_GT(r.err.size(), sizeof usage_text - 1);
        // Banner: two lines with name, product and version, then an empty line.
        std::string banner = r.err.substr(0, r.err.size() - (sizeof usage_text - 1));
        EXPECT_EQ(banner.rfind("TALVOREN", 0), 0u) << banner;
        EXPECT_NE(banner.find("Talvoren"), std::string::npos) << banner;
        EXPECT_NE(banner.find("1.2"), std::string::npos) << banner;
        EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 3) << banner;
        EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
        // The banner's length was worked out from the end of the output, so this compares exactly
        // the rest, and nothing may follow the usage text.
        EXPECT_EQ(r.err.substr(banner.size()), usage_text);
    }
}

// Three words pass the gate, and from there faults are reported on standard output with a nonzero
// exit code. With neither version nor library given, the version is the one missed first.
TEST(UsageGate, ThreeWordsShowNothingOnStandardError) {
    scratch_dir dir;
    run_result r = run_tool({"a", "b", "c"}, dir.path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "TALVOREN: version not specified\n");
    EXPECT_EQ(r.exit_code, 1);
}

struct option_case {
    std::vector<std::string> args;
    const char* out;
    int code;
};

TEST(Options, ErrorsAndTheirOrder) {
    scratch_dir dir;
    // Section e has an empty version, which is what a bare /v asks for. Without it that row would
    // stop at "no section found in library" and not get as far as the file search with exit code
    // 2.
    write_file(dir / "lib.ini", "[a:1]\nx\n[e:]\ny\n");
    write_file(dir / "file.txt", "text\n");
    make_dir(dir / "out");
    // Where a row holds several faults, it fixes which one is reported: /Dnowhere before the /Z
    // behind it, /Z before a missing library, a missing version before an unnamed library, and a
    // version the library lacks before a pattern without files. With two /D the bad second one
    // goes unreported, while with two /L the last counts. The first word is the pattern even if it
    // starts with a slash, so "/Llib.ini" there names no library.
    const option_case cases[] = {
        {{"x", "/Dnowhere", "/Z"}, "TALVOREN: invalid destination directory (NOWHERE)\n", 1},
        {{"x", "/D\"no where\"", "/V1"}, "TALVOREN: invalid destination directory (NO WHERE)\n", 1},
        {{"x", "/dfile.txt", "/V1"}, "TALVOREN: invalid destination directory (FILE.TXT)\n", 1},
        {{"x", "/Dout", "/Dnowhere", "/V1"}, "TALVOREN: library file not specified\n", 1},
        {{"x", "/Lmissing.ini", "/V1"}, "TALVOREN: library file \"missing.ini\" not found\n", 1},
        {{"x", "/L", "lib.ini", "/V1"}, "TALVOREN: library file \"\" not found\n", 1},
        {{"x", "/L*.ini", "/V1"}, "TALVOREN: library file \"*.ini\" not found\n", 1},
        {{"x", "/Lout", "/V1"}, "TALVOREN: library file \"out\" not found\n", 1},
        {{"x", "/Z", "/Lmissing.ini"}, "TALVOREN: unknown option: /Z\n", 1},
        {{"x", "/", "/V1"}, "TALVOREN: unknown option: /\n", 1},
        {{"x", "/Z%s%d", "/V1"}, "TALVOREN: unknown option: /Z%s%d\n", 1},
        {{"x", "/Llib.ini", "/Lmissing.ini", "/V1"},
         "TALVOREN: library file \"missing.ini\" not found\n",
         1},
        {{"x", "a", "b"}, "TALVOREN: version not specified\n", 1},
        {{"x", "/Llib.ini", "/X"}, "TALVOREN: version not specified\n", 1},
        {{"x", "/V1", "/Xanything"}, "TALVOREN: library file not specified\n", 1},
        {{"/Llib.ini", "/V1", "file.txt"}, "TALVOREN: library file not specified\n", 1},
        {{"x", "/v", "/Llib.ini"}, "TALVOREN: no files found matching \"x\"\n", 2},
        {{"x", "/V2", "/Llib.ini"}, "TALVOREN: no section found in library\n", 1},
        {{"*.xyz", "/V1", "/Llib.ini"}, "TALVOREN: no files found matching \"*.xyz\"\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(args_text(c.args));
        run_result r = run_tool(c.args, dir.path());
        // The whole output is compared. /Z%s%d has to come back unchanged, so an option's text
        // must not serve as a format string.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, c.code);
    }
}

// A drive alone names the current directory of that drive: as a destination it
// passes the directory check (and names that drive's root), as a file pattern it
// is the current directory's own name, which selects no file.
TEST(Options, DriveAlone) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[a:1]\nx\n");
    make_dir(dir / "WORK");
    // Exit code 2 with /DC: shows that the destination passed its check and the run went on to the
    // file search; /Dq: stops earlier with 1.
    const option_case cases[] = {
        {{"C:", "/L..\\lib.ini", "/V1"}, "TALVOREN: no files found matching \"WORK\"\n", 2},
        {{"*.xyz", "/DC:", "/L..\\lib.ini", "/V1"},
         "TALVOREN: no files found matching \"*.xyz\"\n",
         2},
        {{"*.xyz", "/Dq:", "/L..\\lib.ini", "/V1"},
         "TALVOREN: invalid destination directory (Q:)\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(args_text(c.args));
        run_result r = run_tool(c.args, dir / "WORK");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, c.code);
    }
}

TEST(Options, LowerCaseLettersAndQuotedValuesWork) {
    scratch_dir dir;
    make_dir(dir / "my lib");
    write_file(dir / "my lib/lib.ini", "[a:1 b]\nnew\n");
    write_file(dir / "f.c", "/* TALV:a. */\nold\n/* /TALV:a. */\n");
    make_dir(dir / "out dir");
    // The quotes are part of the words handed over, so the program has to strip them itself; the
    // version then reads 1 b and matches [a:1 b].
    run_result r =
        run_tool({"f.c", "/l\"my lib/lib.ini\"", "/v\"1 b\"", "/d\"out dir\""}, dir.path());
    EXPECT_EQ(r.out, "Processing \"f.c\": completed - 1 substitution(s)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "out dir/f.c"), "/* TALV:a. */\nnew\n/* /TALV:a. */\n");
    EXPECT_EQ(read_file(dir / "f.c"), "/* TALV:a. */\nold\n/* /TALV:a. */\n");
}

TEST(Options, DelimitersAndRemarksTakeEscapes) {
    scratch_dir dir;
    // Both delimiter styles define a:1. If /S had no effect, the section in square brackets would
    // be used and "wrong" would land in the output.
    write_file(dir / "lib.ini", "[a:1]\nwrong\n<a:1>\nnew\n");
    write_file(dir / "f.txt", "-- TALV:a. ]]\nold\n-- /TALV:a. ]]\n");
    // The second call spells the same characters as escapes: \x3c and \x3e are < and >, \d45
    // (decimal) and \055 (octal) are both the hyphen, and \x5d is the closing bracket. The program
    // does the decoding.
    const std::vector<std::vector<std::string>> calls = {
        {"f.txt", "/Llib.ini", "/V1", "/S<>", "/B--", "/E]]", "/Dout"},
        {"f.txt", "/Llib.ini", "/V1", "/S\\x3c\\x3e", "/B\\d45\\055", "/E\\x5d]", "/Dout"},
    };
    for (const auto& args : calls) {
        SCOPED_TRACE(args_text(args));
        make_dir(dir / "out");
        run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.out, "Processing \"f.txt\": completed - 1 substitution(s)\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "out/f.txt"), "-- TALV:a. ]]\nnew\n-- /TALV:a. ]]\n");
    }
}

}  // namespace
}  // namespace talvoren::test

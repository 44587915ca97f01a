// The check mode /C through the built binary: the exit code tells whether a file
// would change, the progress lines and diffs are exact, and nothing on disk
// changes. (Applying the diffs: e2e/posix/check_mode_posix_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[x:1]\nL1\nL2\n[y:1]\n";

struct exit_case {
    const char* what;
    std::vector<std::string> extra;  // options behind /C
    std::string source;
    int code;
    std::string err;  // progress lines, messages and the summary
    std::string out;  // the diff alone
};

// 0 when nothing would change, 6 when something would, an error's own code
// otherwise; /U beside /C writes nothing either. Standard output carries the
// diff alone; everything else goes to standard error, the summary last (with
// /Q only when something would change).
TEST(CheckMode, ExitCodes) {
    const std::string up_to_date = "/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n";
    const std::string out_of_date = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
    const std::string diff =
        "--- a/f.c\n+++ b/f.c\n@@ -1,3 +1,4 @@\n /* TALV:x. */\n-old\n+L1\n+L2\n /* /TALV:x. */\n";
    const std::string changes = "check: 1 file(s) would change, 0 up to date, 0 stray tag(s)\n";
    const std::string no_change = "check: 0 file(s) would change, 1 up to date, 0 stray tag(s)\n";
    const exit_case cases[] = {
        {"up to date",
         {},
         up_to_date,
         0,
         "Processing \"f.c\": completed - 1 substitution(s), unchanged\n" + no_change,
         ""},
        {"no sections",
         {},
         "text\n",
         0,
         "Processing \"f.c\": completed - 0 substitution(s)\n" + no_change,
         ""},
        {"out of date",
         {},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + changes,
         diff},
        {"with /U",
         {"/U"},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + changes,
         diff},
        {"quiet, up to date", {"/Q"}, up_to_date, 0, "", ""},
        {"quiet, out of date",
         {"/Q"},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + changes,
         diff},
        {"syntax error",
         {},
         "/* TALV:x. */\nold\n",
         3,
         "Processing \"f.c\": aborted!\nTALVOREN: unexpected end of file processing section for "
         "id \"x\"\n",
         ""},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "f.c", c.source);
        std::vector<std::string> args = {"f.c", "/Llib.ini", "/V1", "/C"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(dir / "f.c"), c.source);
        EXPECT_FALSE(file_exists(dir / "TALVOREN.$$$"));
    }
}

// A destination that is the sources' own directory ends the check as it ends a
// run, before anything is compared.
TEST(CheckMode, DestinationThatIsTheSourceDirectoryIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "f.c", "/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n");
    const run_result r = run_tool({"f.c", "/Llib.ini", "/V1", "/C", "/D."}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "TALVOREN: could not write file \"f.c\" (source = dest?)\n");
}

}  // namespace
}  // namespace talvoren::test

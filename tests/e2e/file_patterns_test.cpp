// Several file patterns on one command line, as a shell that expands wildcards
// hands them over: each file once, nothing written when one pattern selects
// nothing or two files would be written to one output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char old_text[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char new_text[] = "/* TALV:x. */\nNEW\n/* /TALV:x. */\n";

class FilePatterns : public ::testing::Test {
protected:
    FilePatterns() {
        write_file(dir / "lib.ini", "[x:1]\nNEW\n");
        for (const char* sub : {"db", "a", "b", "out"}) {
            make_dir(dir / sub);
        }
        for (const char* name : {"db/p.h", "db/q.h", "db/r.h", "a/f.c", "b/f.c", "b/F.h"}) {
            write_file(dir / name, old_text);
        }
    }
    scratch_dir dir;
};

// The words a shell makes of "db/*.h", among the options or behind them.
TEST_F(FilePatterns, AShellExpandedListUpdatesEveryFile) {
    run_result r = run_tool({"db/p.h", "/Llib.ini", "db/q.h", "/V1", "db/r.h"}, dir.path());
    EXPECT_EQ(r.out, completed("p.h") + completed("q.h") + completed("r.h"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    for (const char* name : {"db/p.h", "db/q.h", "db/r.h"}) {
        EXPECT_EQ(read_file(dir / name), new_text) << name;
    }
}

// A file named by two patterns, or by its name in another letter case, is
// processed once, where it was first selected.
TEST_F(FilePatterns, AFileSelectedTwiceIsProcessedOnce) {
    run_result r =
        run_tool({"db/q.h", "db/*.h", "DB/Q.H", "db/P.H", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.out, completed("q.h") + completed("p.h") + completed("r.h"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "out/p.h"), new_text);
}

// Nothing is opened before every pattern is known to select a file, and no two
// files may be written to one path of the destination.
TEST_F(FilePatterns, FaultsEndTheRunBeforeAnythingIsWritten) {
    struct fault_case {
        std::vector<std::string> args;
        const char* out;
    };
    const fault_case cases[] = {
        {{"db/p.h", "db/none*.h", "db/q.h", "/Llib.ini", "/V1"},
         "TALVOREN: no files found matching \"none*.h\"\n"},
        {{"db/p.h", "", "/Llib.ini", "/V1"}, "TALVOREN: no files found matching \"\"\n"},
        {{"db/p.h", "--dry-run", "/Llib.ini", "/V1"},
         "TALVOREN: no files found matching \"--dry-run\"\n"},
        {{"a/f.c", "b/f.c", "/Llib.ini", "/V1", "/Dout"},
         "TALVOREN: two files would be written to \"f.c\"\n"},
        {{"a/*", "b/*", "/Llib.ini", "/V1", "/Dout"},
         "TALVOREN: two files would be written to \"f.c\"\n"},
        {{"b/F.h", "db/*", "nowhere/*", "/Llib.ini", "/V1"},
         "TALVOREN: no files found matching \"*\"\n"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.out);
        run_result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_code, 2);
        for (const char* name : {"db/p.h", "db/q.h", "a/f.c", "b/f.c", "b/F.h"}) {
            EXPECT_EQ(read_file(dir / name), old_text) << name;
        }
        EXPECT_FALSE(file_exists(dir / "out/f.c"));
        EXPECT_FALSE(file_exists(dir / "db/TALVOREN.$$$"));
    }
}

// Names that fold to one name collide below the destination too.
TEST_F(FilePatterns, OutputsThatDifferOnlyInLetterCaseCollide) {
    write_file(dir / "db/f.H", old_text);
    run_result r = run_tool({"b/F.h", "db/f.H", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.out, "TALVOREN: two files would be written to \"f.H\"\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(file_exists(dir / "out/F.h"));
}

}  // namespace
}  // namespace talvoren::test

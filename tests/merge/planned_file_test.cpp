// Where a planned file's output goes: the one place that chooses between long
// and short names, the output's directory and its subdirectory.
#include <gtest/gtest.h>

#include <string>

#include "merge/planned_file.h"

namespace talvoren {
namespace {

// Calls plan_file for one source file known by a short and a long name and checks the output it
// picks. Under a destination the output gets long names only when both the pattern's flag and the
// destination's are set; in place, the pattern's flag decides alone, which rows one and two show
// by giving the destination's flag the opposite value.
TEST(PlanFile, DecidesTheOutputOnceFromBothDrives) {
    struct plan_case {
        const char* what;
        bool spec_lfn;
        const char* destination;
        bool destination_lfn;
        bool lfn;
        const char* directory;
        const char* subdir;
        const char* name;
    };
    const plan_case cases[] = {
        {"in place, long names", true, "", false, true, "C:\\SRC\\SUB~1\\", "", "Long Name.c"},
        {"in place, short names", false, "", true, false, "C:\\SRC\\SUB~1\\", "", "LONGNA~1.C"},
        {"both drives long", true, "D:\\OUT\\", true, true, "D:\\OUT\\Sub Dir\\", "Sub Dir\\",
         "Long Name.c"},
        {"destination short", true, "D:\\OUT\\", false, false, "D:\\OUT\\SUB~1\\", "SUB~1\\",
         "LONGNA~1.C"},
        {"pattern's drive short", false, "D:\\OUT\\", true, true, "D:\\OUT\\SUB~1\\", "SUB~1\\",
         "LONGNA~1.C"},
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.what);
        const planned_file file =
            plan_file("C:\\SRC\\", "LONGNA~1.C", "Long Name.c", "SUB~1\\", "Sub Dir\\", c.spec_lfn,
                      c.destination, c.destination_lfn, "Sub Dir/Long Name.c");
        // The input side stays short in each row, whatever the output uses: in the third row the
        // file is read as SUB~1\LONGNA~1.C and written as Sub Dir\Long Name.c.
        EXPECT_EQ(file.directory, "C:\\SRC\\SUB~1\\");
        EXPECT_EQ(file.path, "C:\\SRC\\SUB~1\\LONGNA~1.C");
        EXPECT_EQ(file.message_name, "Sub Dir/Long Name.c");
        EXPECT_EQ(file.output.lfn, c.lfn);
        EXPECT_EQ(file.output.directory, c.directory);
        EXPECT_EQ(file.output.subdir, c.subdir);
        EXPECT_EQ(file.output.name, c.name);
    }
}

}  // namespace
}  // namespace talvoren

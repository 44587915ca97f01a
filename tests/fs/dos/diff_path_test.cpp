// The names the check mode's diff headers give a file: its path from the current
// directory of its drive, or from the drive's root when it lies elsewhere.
#include "fs/dos/diff_path.h"

#include <gtest/gtest.h>

#include <string>

#include "diff/unified_diff.h"
#include "doubles/memory_file_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

TEST(DiffPath, HeaderNamesFromTheCurrentDirectoryOrTheRoot) {
    test::memory_file_services mem;
    test::fs_override installed(&mem);
    mem.write_file("C:\\WORK\\Sub Dir\\Long Name.c", "");
    mem.write_file("C:\\Top.c", "");
    mem.set_current_directory("C:\\WORK");
    mem.add_drive('D', false);
    mem.write_file("D:\\FILE.C", "");
    mem.write_file("D:\\SUB\\INNER.C", "");
    mem.set_current_directory("D:\\SUB");
    struct name_case {
        const char* directory;
        const char* name;
        const char* header;
    };
    const name_case cases[] = {
        {"C:\\WORK\\SUBDIR~1\\", "Long Name.c", "a/Sub Dir/Long Name.c"},
        {"C:\\WORK\\", "x.c", "a/x.c"},
        // In a drive's root, outside the current directory: one separator only.
        {"C:\\", "Top.c", "a/Top.c"},
        {"D:\\", "FILE.C", "a/FILE.C"},
        {"D:\\\\", "FILE.C", "a/FILE.C"},
        {"D:\\SUB\\", "INNER.C", "a/INNER.C"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.directory);
        EXPECT_EQ(diff_names_for(path_from_current_directory(fs(), c.directory, c.name)).old_name,
                  c.header);
    }
}

}  // namespace
}  // namespace talvoren

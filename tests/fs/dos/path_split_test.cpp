// Taking DOS paths apart.
#include "fs/dos/path_split.h"

#include <gtest/gtest.h>

#include <string>

namespace talvoren {
namespace {

// The drive is a colon and the one character before it, so A\B:C gives B: and drops what stands
// ahead of it, while the second colon of C:\a:b\c stays in the directory.
TEST(SplitPath, SplitsTheEdgeCases) {
    struct {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
        // The bits add up: 0x10 for a drive, 8 for a directory, 4 for a name, 2 for an extension
        // and 1 for a wildcard, so c:name.txt gives 0x10 + 4 + 2 = 0x16.
        int flags;
    } cases[] = {
        {"C:\\WORK\\SUB\\A*.TXT", "C:", "\\WORK\\SUB\\", "A*", ".TXT", 0x1F},
        {"*.c", "", "", "*", ".c", 0x07},
        {"C:", "C:", "", "", "", 0x10},
        {"C:\\", "C:", "\\", "", "", 0x18},
        {"README", "", "", "README", "", 0x04},
        {"C:\\WORK\\..", "C:", "\\WORK\\..", "", "", 0x18},
        {".", "", ".", "", "", 0x08},
        {"..", "", "..", "", "", 0x08},
        {"\"my file.txt\"", "", "", "my file", ".txt", 0x06},
        {"\"README\"", "", "", "README", "", 0x04},
        {"A.B.C", "", "", "A.B", ".C", 0x06},
        {".PROFILE", "", "", "", ".PROFILE", 0x02},
        {"c:name.txt", "c:", "", "name", ".txt", 0x16},
        {"d:\\dir\\file?", "d:", "\\dir\\", "file?", "", 0x1D},
        {"\\dir.x\\name", "", "\\dir.x\\", "name", "", 0x0C},
        {"C:\\\"", "C:", "\\", "", "", 0x1C},  // a lone quote: empty name, flag kept
        {":x", "", "", "x", "", 0x04},         // colon first: no drive
        {"A\\B:C", "B:", "", "C", "", 0x14},   // backslash before the colon
        {"", "", "", "", "", 0x00},
        {"C:\\a:b\\c", "C:", "\\a:b\\", "c", "", 0x1C},
        {"\xC4\xE4\\\xF6.\xFC", "", "\xC4\xE4\\", "\xF6", ".\xFC", 0x0E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh result for each path, so that no part left from the row before can satisfy a
        // check.
        split_result parts;
        EXPECT_EQ(split_path(c.path, parts), c.flags);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(SplitPath, NamePartFollowsTheLastSeparator) {
    struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\WORK\\Long name.txt", "Long name.txt"},
        {"C:NAME.TXT", "NAME.TXT"},
        {"NAME.TXT", "NAME.TXT"},
        {"C:\\WORK\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(path.substr(name_part(path)), c.name);
    }
}

}  // namespace
}  // namespace talvoren

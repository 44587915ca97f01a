// Taking DOS paths apart, and the checks that tell files from directories.
#include "fs/path_split.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/file_services.h"
#include "fs/host_drives.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using testing::scratch_dir;
using testing::write_file;

// The return value is a sum of bits saying which parts were found: 0x10 drive, 0x08 directory,
// 0x04 name, 0x02 extension, 0x01 a wildcard. So "d:\dir\file?" gives 0x10 + 0x08 + 0x04 + 0x01 =
// 0x1D. A final "." or ".." counts as directory, not as name, and only the last dot starts an
// extension: "A.B.C" splits into "A.B" and ".C".
TEST(split_path_test, splits_the_edge_cases) {
    struct {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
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
        // A fresh result for each row, so a part left unset cannot pass on the text of the row
        // before.
        split_result parts;
        EXPECT_EQ(split_path(c.path, parts), c.flags);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

// name_part answers an offset into the path, and a colon ends the prefix just as a backslash does:
// "C:NAME.TXT" gives 2.
TEST(split_path_test, name_part_follows_the_last_separator) {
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
        // For "C:\WORK\" the offset must be 8, the length itself: substr then yields an empty
        // string, while anything larger would throw.
        EXPECT_EQ(path.substr(name_part(path)), c.name);
    }
}

class path_check_test : public ::testing::Test {
protected:
    // The state is cleared before the entries are written straight to the disk, so the checks meet
    // them with nothing remembered.
    void SetUp() override {
        forget_host_state();
        write_file(dir / ".hidden", "h");
        write_file(dir / "locked.txt", "r");
        // Read-only must not change the answer: the file still counts as a plain file below.
        testing::set_read_only(dir / "locked.txt", true);
        write_file(dir / "Long Library.ini", "l");
        testing::make_dir(dir / "WORK");
        write_file(dir / "file", "f");
    }
    // Also drops the test drive that a test may have mapped to dir, while dir still exists.
    void TearDown() override { forget_host_state(); }
    scratch_dir dir;
};

TEST_F(path_check_test, path_kind_and_dir_kind_on_real_entries) {
    struct {
        std::string path;
        int path_kind;
        int dir_kind;
    } cases[] = {
        {dir.dos() + testing::short_name_of(dir / ".hidden"), 1, 2},
        {dir.dos() + ".hidden", 0, 0},  // the plain search sees short names only
        {dir.dos() + "LOCKED.TXT", 1, 2},
        {dir.dos() + "WORK", 2, 1},
        {dir.dos() + "WORK\\", 0, 1},
        {dir.dos() + "FILE", 1, 2},
        {dir.dos() + "FILE\\", 0, 2},
        {dir.dos() + "file\\x", 0, 0},
        {dir.dos() + "nothing", 0, 0},
        {dir.dos() + "*.txt", 0, 0},
        {dir.dos() + "WORK\\?", 0, 0},
        {"C:\\", 0, 1},
        {"C:", 0, 1},
        {"\\", 0, 1},
        {"c:\\", 0, 1},
        {"Q:\\", 0, 0},
        {"Q:", 0, 0},
        {"1:\\", 0, 0},
        {"Q:\\WORK", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_kind(c.path), c.path_kind);
        EXPECT_EQ(dir_kind(c.path), c.dir_kind);
    }
}

// Same numbering as the plain checks, but long names are found too, in any case. A pattern still
// gives 0, though "Long*.ini" fits an entry.
TEST_F(path_check_test, lfn_checks_go_through_the_short_form) {
    struct {
        std::string path;
        int lfn_path_kind;
        int lfn_dir_kind;
    } cases[] = {
        {dir.dos() + "Long Library.ini", 1, 2},
        {dir.dos() + ".hidden", 1, 2},
        {dir.dos() + "long library.INI", 1, 2},
        {dir.dos() + "work", 2, 1},
        {dir.dos() + "Long Missing.ini", 0, 0},
        {dir.dos() + "Long*.ini", 0, 0},
        {"C:\\", 0, 1},
        {"Q:\\", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lfn_path_kind(c.path), c.lfn_path_kind);
        EXPECT_EQ(lfn_dir_kind(c.path), c.lfn_dir_kind);
    }
    // The plain check alone does not see a long name.
    EXPECT_EQ(path_kind(dir.dos() + "Long Library.ini"), 0);
}

TEST_F(path_check_test, drive_without_long_names_uses_the_plain_checks) {
    // Looked up rather than spelled out, so that the test assumes no particular short form.
    const std::string library = testing::short_name_of(dir / "Long Library.ini");
    // Mapped without long names, so the same file answers 1 by its short name and 0 by its long
    // one.
    add_test_drive('t', dir.path(), false);
    EXPECT_EQ(lfn_path_kind("T:\\" + library), 1);
    EXPECT_EQ(lfn_path_kind("T:\\Long Library.ini"), 0);
    EXPECT_EQ(lfn_dir_kind("t:\\work"), 1);
    EXPECT_EQ(lfn_dir_kind("T:\\"), 1);
    EXPECT_EQ(dir_kind("T:"), 1);
}

}  // namespace
}  // namespace talvoren

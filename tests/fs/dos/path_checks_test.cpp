// The checks that tell files from directories, on the host's entries.
#include <gtest/gtest.h>

#include <string>

#include "fs/dos/path_split.h"
#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::scratch_dir;
using test::write_file;

// Each test gets a fresh scratch directory holding a hidden file, a read-only file, a file with a
// long name, a directory and a plain file, so that the checks run against the host's real
// attributes and short names.
class PathChecks : public ::testing::Test {
protected:
    void SetUp() override {
        forget_host_state();
        write_file(dir / ".hidden", "h");
        write_file(dir / "locked.txt", "r");
        // Read-only must not change the answer: LOCKED.TXT is still expected to count as a file.
        test::set_read_only(dir / "locked.txt", true);
        write_file(dir / "Long Library.ini", "l");
        test::make_dir(dir / "WORK");
        write_file(dir / "file", "f");
    }
    void TearDown() override { forget_host_state(); }
    scratch_dir dir;
};

TEST_F(PathChecks, PathKindAndDirKindOnRealEntries) {
    // The two checks number their answers the opposite way round: path_kind gives 1 for a file and
    // 2 for a directory, dir_kind 1 for a directory and 2 for a file; 0 is neither in both. With a
    // trailing backslash path_kind finds nothing, while dir_kind still answers for the name before
    // it, so "WORK\" gives 0 and 1, and "FILE\" 0 and 2. A root has no entry of its own, hence 0
    // and 1.
    struct {
        std::string path;
        int path_kind;
        int dir_kind;
    } cases[] = {
        {dir.dos() + test::short_name_of(dir / ".hidden"), 1, 2},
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
        EXPECT_EQ(path_kind(fs(), c.path), c.path_kind);
        EXPECT_EQ(dir_kind(fs(), c.path), c.dir_kind);
    }
}

TEST_F(PathChecks, LfnChecksGoThroughTheShortForm) {
    // Same numbering as the plain checks; long names match whatever their case, and a wildcard
    // gives 0 even where a file would fit it.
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
        EXPECT_EQ(lfn_path_kind(fs(), c.path), c.lfn_path_kind);
        EXPECT_EQ(lfn_dir_kind(fs(), c.path), c.lfn_dir_kind);
    }
    // The plain check alone does not see a long name.
    EXPECT_EQ(path_kind(fs(), dir.dos() + "Long Library.ini"), 0);
}

TEST_F(PathChecks, DriveWithoutLongNamesUsesThePlainChecks) {
    // The short name is asked of the host rather than written out, since the test does not choose
    // it.
    const std::string library = test::short_name_of(dir / "Long Library.ini");
    add_test_drive('t', dir.path(), false);
    EXPECT_EQ(lfn_path_kind(fs(), "T:\\" + library), 1);
    // The same file answers 1 by its long name through dir.dos(); here only its short name finds
    // it.
    EXPECT_EQ(lfn_path_kind(fs(), "T:\\Long Library.ini"), 0);
    EXPECT_EQ(lfn_dir_kind(fs(), "t:\\work"), 1);
    EXPECT_EQ(lfn_dir_kind(fs(), "T:\\"), 1);
    EXPECT_EQ(dir_kind(fs(), "T:"), 1);
}

}  // namespace
}  // namespace talvoren

// The directory part of the last path resolved is kept for the next: paths in
// other directories, and paths after the layer moved a directory on the way,
// resolve as they would with nothing kept.
#include <gtest/gtest.h>

#include <string>

#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::scratch_dir;

class KeptDirectoryPosix : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    // The long path of `dos`, or "" when it names nothing.
    static std::string long_path(const std::string& dos) {
        std::string out;
        return fs().get_long_path(dos, out) == 0 ? out : std::string();
    }

    scratch_dir dir;
};

TEST_F(KeptDirectoryPosix, PathsInOtherDirectoriesResolveOnTheirOwn) {
    for (const char* sub : {"a", "a/b", "c", "c/b"}) {
        test::make_dir(dir / sub);
    }
    test::write_file(dir / "a/b/x.c", "");
    test::write_file(dir / "c/y.c", "");
    test::write_file(dir / "c/b/z.c", "");
    const std::string top = dir.dos();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(long_path(top + "A\\B\\X.C"), top + "a\\b\\x.c");
        EXPECT_EQ(long_path(top + "C\\Y.C"), top + "c\\y.c");
        EXPECT_EQ(long_path(top + "A\\B\\x.c"), top + "a\\b\\x.c");
        EXPECT_EQ(long_path(top + "c\\b\\Z.C"), top + "c\\b\\z.c");
        EXPECT_EQ(long_path(top + "A\\B\\Z.C"), "");
        EXPECT_EQ(long_path(top + "a\\b\\..\\..\\c\\y.c"), top + "c\\y.c");
    }
}

// The layer creates no entry that takes over a name which resolves (it names
// the existing one), and removes no directory: its renames are what can change
// a kept directory's path.
TEST_F(KeptDirectoryPosix, DirectoriesMovedOnTheWayAreSeen) {
    // In a small directory the components are looked up in its listing; in a
    // big one the host is asked for them by name.
    for (const int fillers : {0, 300}) {
        SCOPED_TRACE(fillers);
        scratch_dir here;
        for (int i = 0; i < fillers; ++i) {
            test::write_file(here / ("z" + std::to_string(i)), "");
        }
        for (const char* sub : {"src", "src/deep", "other", "other/deep"}) {
            test::make_dir(here / sub);
        }
        test::write_file(here / "src/deep/f.c", "");
        test::write_file(here / "other/deep/g.c", "");
        forget_host_state();
        const std::string top = here.dos();
        ASSERT_EQ(long_path(top + "SRC\\DEEP\\F.C"), top + "src\\deep\\f.c");
        ASSERT_EQ(fs().lfn_rename(top + "src", top + "old"), 0);
        EXPECT_EQ(long_path(top + "SRC\\DEEP\\F.C"), "");
        EXPECT_EQ(long_path(top + "OLD\\DEEP\\F.C"), top + "old\\deep\\f.c");
        ASSERT_EQ(fs().lfn_rename(top + "other", top + "src"), 0);
        EXPECT_EQ(long_path(top + "SRC\\DEEP\\F.C"), "");
        EXPECT_EQ(long_path(top + "SRC\\DEEP\\G.C"), top + "src\\deep\\g.c");
        ASSERT_EQ(fs().lfn_rename(top + "src\\deep", top + "old\\other"), 0);
        EXPECT_EQ(long_path(top + "SRC\\DEEP\\G.C"), "");
        EXPECT_EQ(long_path(top + "OLD\\OTHER\\G.C"), top + "old\\other\\g.c");
        EXPECT_EQ(long_path(top + "OLD\\DEEP\\F.C"), top + "old\\deep\\f.c");
    }
}

}  // namespace
}  // namespace talvoren

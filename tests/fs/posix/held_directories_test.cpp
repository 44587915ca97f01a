// Directories held open on the host: a link at a name below one is never
// followed, and a held directory renamed or swapped for a link keeps receiving
// what is written from its handle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::file_exists;
using test::make_dir;
using test::read_file;
using test::scratch_dir;
using test::write_file;

constexpr int create_flags = open_write | share_deny_all | open_create | open_truncate;

class HeldDirectoriesPosix : public ::testing::Test {
protected:
    void SetUp() override {
        forget_host_state();
        make_dir(dir / "held");
        make_dir(dir / "elsewhere");
        write_file(dir / "elsewhere/theirs.txt", "theirs\n");
        held = fs().open_directory(dir.dos() + "held");
        ASSERT_GE(held, 0);
    }
    void TearDown() override {
        fs().close_directory(held);
        forget_host_state();
    }
    void expect_elsewhere_untouched() {
        EXPECT_EQ(read_file(dir / "elsewhere/theirs.txt"), "theirs\n");
        EXPECT_FALSE(file_exists(dir / "elsewhere/new.txt"));
        EXPECT_FALSE(file_exists(dir / "elsewhere/made"));
    }

    scratch_dir dir;
    int held = -1;
};

// Every service of a held directory refuses a link at the name it is given, to
// a file or a directory, existing or dangling, and nothing it names changes.
TEST_F(HeldDirectoriesPosix, ALinkAtANameIsNeverFollowed) {
    ASSERT_EQ(::symlink("../elsewhere/theirs.txt", (dir / "held/file.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere/new.txt", (dir / "held/dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere", (dir / "held/sub").c_str()), 0);
    for (const char* name : {"file.txt", "dangling.txt", "FILE.TXT"}) {
        SCOPED_TRACE(name);
        for (int flags :
             {int{open_read}, int{open_read_write}, create_flags, create_flags | open_private}) {
            EXPECT_EQ(fs().open_in(held, name, flags, true), -1) << flags;
        }
        int h = -1;
        EXPECT_NE(fs().create_copy_in(held, name, create_flags | open_private, true, -1, h), 0);
        unsigned attributes = 0;
        ASSERT_EQ(fs().attributes_in(held, name, attributes), 0);
        EXPECT_EQ(attributes, unsigned{attr_link});
    }
    int sub = -1;
    EXPECT_EQ(fs().open_subdirectory(held, "sub", false, sub), 2);
    EXPECT_EQ(fs().open_subdirectory(held, "SUB", true, sub), 2);
    // A replace onto a link refuses too, and the new text stays where it was.
    const int temp = fs().open_in(held, "TALVOREN.$$$", create_flags | open_temporary, true);
    ASSERT_GE(temp, 0);
    ASSERT_TRUE(fs().write_all(temp, "new\n", 4));
    EXPECT_NE(fs().replace_in(temp, held, "TALVOREN.$$$", "file.txt", nullptr), 0);
    EXPECT_EQ(fs().close(temp), 0);
    EXPECT_EQ(read_file(dir / "held/TALVOREN.$$$"), "new\n");
    expect_elsewhere_untouched();
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "held/file.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A delete removes the link itself, never what it names.
    EXPECT_EQ(fs().delete_in(held, "file.txt"), 0);
    EXPECT_FALSE(file_exists(dir / "held/file.txt"));
    expect_elsewhere_untouched();
}

// Renamed, and a link to another directory put at its old name, a held
// directory and one held below it still get every file and directory made from
// their handles; the link's target gets nothing.
TEST_F(HeldDirectoriesPosix, AHeldDirectorySwappedForALinkKeepsItsWrites) {
    int sub = -1;
    ASSERT_EQ(fs().open_subdirectory(held, "Sub", true, sub), 0);
    ASSERT_EQ(std::rename((dir / "held").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink("elsewhere", (dir / "held").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "moved/Sub").c_str(), (dir / "moved/Sub2").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere", (dir / "moved/Sub").c_str()), 0);

    for (int at : {held, sub}) {
        const int h = fs().open_in(at, "new.txt", create_flags, true);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(fs().write_all(h, "mine\n", 5));
        EXPECT_EQ(fs().close(h), 0);
    }
    int made = -1;
    ASSERT_EQ(fs().open_subdirectory(sub, "made", true, made), 0);
    EXPECT_EQ(fs().close_directory(made), 0);
    EXPECT_EQ(fs().close_directory(sub), 0);
    EXPECT_EQ(read_file(dir / "moved/new.txt"), "mine\n");
    EXPECT_EQ(read_file(dir / "moved/Sub2/new.txt"), "mine\n");
    EXPECT_TRUE(file_exists(dir / "moved/Sub2/made"));
    expect_elsewhere_untouched();
    // Reached again by name, the link at the old name is refused.
    EXPECT_EQ(fs().open_subdirectory(held, "Sub", false, sub), 2);
}

// A directory's identity is the same by any path and from its handle; another
// directory's differs.
TEST_F(HeldDirectoriesPosix, IdentityThroughALinkAndFromTheHandle) {
    ASSERT_EQ(::symlink("held", (dir / "link").c_str()), 0);
    entry_identity by_path;
    entry_identity by_link;
    entry_identity by_handle;
    entry_identity other;
    ASSERT_EQ(fs().get_identity(dir.dos() + "held", by_path), 0);
    ASSERT_EQ(fs().get_identity(dir.dos() + "link\\", by_link), 0);
    ASSERT_EQ(fs().directory_identity(held, by_handle), 0);
    ASSERT_EQ(fs().get_identity(dir.dos() + "elsewhere", other), 0);
    EXPECT_EQ(by_link.device, by_path.device);
    EXPECT_EQ(by_link.index, by_path.index);
    EXPECT_EQ(by_handle.index, by_path.index);
    EXPECT_NE(other.index, by_path.index);
    EXPECT_NE(fs().get_identity(dir.dos() + "missing", other), 0);
    EXPECT_NE(fs().directory_identity(-1, other), 0);
}

}  // namespace
}  // namespace talvoren

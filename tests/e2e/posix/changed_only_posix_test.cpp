// Writing only what changed (/U) where the host is POSIX: an up-to-date file keeps
// its inode, its links and its permission bits; a replaced copy in the
// destination keeps its permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

// Both tests lay these texts out in a scratch directory, run the tool there with /U, and compare
// what stat and the file's bytes show with what was set up. The update turns out_of_date into
// up_to_date: the "old" line between the x tags becomes the library's "new".
const char library_text[] = "[x:1]\nnew\n";
const char out_of_date[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char up_to_date[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

// EXPECT, since ASSERT needs a function that returns void; on failure the zeroed struct comes back
// and the test goes on.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(ChangedOnlyPosix, AnUpToDateFileKeepsItsInodeLinksAndMode) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "same.c", up_to_date);
    ASSERT_EQ(::chmod((dir / "same.c").c_str(), 0640), 0);
    // Made before the first stat, so the count is 2 from the start; replacing same.c by a new file
    // would leave same.lnk alone on the old inode.
    ASSERT_EQ(::link((dir / "same.c").c_str(), (dir / "same.lnk").c_str()), 0);
    const struct stat before = stat_of(dir / "same.c");
    const run_result r = run_tool({"same.c", "/Llib.ini", "/V1", "/U"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const struct stat after = stat_of(dir / "same.c");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Rewriting the same bytes into the existing file would keep inode, links and mode, so the
    // modification time is compared too.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(ChangedOnlyPosix, IntoADestinationAnEqualCopyKeepsItsInodeAndAReplacedOneItsMode) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "same.c", out_of_date);
    write_file(dir / "stale.c", out_of_date);
    make_dir(dir / "out");
    write_file(dir / "out/same.c", up_to_date);
    write_file(dir / "out/stale.c", "older\n");
    // A new file under the common umask 022 gets 0644 at most, so 0604 afterwards shows the mode
    // was carried over.
    ASSERT_EQ(::chmod((dir / "out/stale.c").c_str(), 0604), 0);
    const ino_t same_inode = stat_of(dir / "out/same.c").st_ino;
    const run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/U", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(stat_of(dir / "out/same.c").st_ino, same_inode);
    EXPECT_EQ(read_file(dir / "out/stale.c"), up_to_date);
    EXPECT_EQ(stat_of(dir / "out/stale.c").st_mode & 07777, 0604u);
}

}  // namespace
}  // namespace talvoren::test

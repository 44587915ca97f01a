// The temporary file of an update under what another run or the host may do in
// the middle: a final rename the host refuses, and a name taken over by another
// run between the create and its check. Both are brought about by standing in for
// the C library's renameat and fstatat within this test program; the stand-ins pass
// every call through unless a test arms them.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "doubles/flag_names.h"
#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace {

// What the stand-ins do while armed, and what they saw.
struct stand_in_state {
    bool fail_rename = false;  // every renameat fails with EXDEV
    int renames = 0;
    // Each fstatat of a name ending in take_over_suffix first replaces the file
    // there by a new one, as another run that took the name over would.
    const char* take_over_suffix = nullptr;
    int take_overs = 0;
    int most_descriptors = 0;  // open descriptors at the busiest take-over
};

stand_in_state stand_in;

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool ends_with(const char* text, const char* suffix) {
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

int open_descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

}  // namespace

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
    using renameat_function = int (*)(int, const char*, int, const char*);
    static const renameat_function next = next_definition<renameat_function>("renameat");
    if (stand_in.fail_rename) {
        ++stand_in.renames;
        errno = EXDEV;
        return -1;
    }
    return next(from_dir, from, to_dir, to);
}

extern "C" int fstatat(int dir, const char* path, struct stat* buf, int flags) noexcept {
    using fstatat_function = int (*)(int, const char*, struct stat*, int);
    static const fstatat_function next = next_definition<fstatat_function>("fstatat");
    if (stand_in.take_over_suffix != nullptr && ends_with(path, stand_in.take_over_suffix) &&
        stand_in.take_overs < 50) {
        ++stand_in.take_overs;
        const int open_now = open_descriptors();
        if (open_now > stand_in.most_descriptors) {
            stand_in.most_descriptors = open_now;
        }
        ::unlinkat(dir, path, 0);
        const int other = ::openat(dir, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (other >= 0) {
            ::close(other);
        }
    }
    return next(dir, path, buf, flags);
}

namespace talvoren {
namespace {

using test::create_exclusive;
using test::read_file;
using test::scratch_dir;
using test::write_file;

class TemporaryFileRacesPosix : public ::testing::Test {
protected:
    void SetUp() override {
        forget_host_state();
        // Whether calls within this program reach the stand-ins at all (a host
        // may bind them elsewhere); where they do, the layer's calls must too.
        stand_in.fail_rename = true;
        stand_in.take_over_suffix = "probe.txt";
        struct stat st {};
        ::renameat(AT_FDCWD, (dir / "none").c_str(), AT_FDCWD, (dir / "other").c_str());
        ::fstatat(AT_FDCWD, (dir / "probe.txt").c_str(), &st, 0);
        reached_ = stand_in.renames == 1 && stand_in.take_overs == 1;
        stand_in = stand_in_state{};
    }
    void TearDown() override {
        stand_in = stand_in_state{};
        forget_host_state();
    }

    scratch_dir dir;
    bool reached_ = false;
};

// A replace whose final rename fails leaves the target as it was, and the
// temporary file as it was made: the run's own owner and group, mode 0600, never
// the target's.
TEST_F(TemporaryFileRacesPosix, AFailedFinalRenameGivesTheTemporaryFileItsOwnOwnerAndMode) {
    write_file(dir / "target.txt", "old");
    ASSERT_EQ(::chmod((dir / "target.txt").c_str(), 0664), 0);
    // As root the target belongs to another user, so that the replace gives the
    // new file away before the rename.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "target.txt").c_str(), 12345, 12345), 0);
    }
    const int h = fs().lfn_open(dir.dos() + "TALVOREN.$$$", create_exclusive | open_temporary, 0);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(fs().write_all(h, "new", 3));
    stand_in.fail_rename = true;
    const int replaced =
        fs().replace_file(h, dir.dos() + "TALVOREN.$$$", dir.dos() + "target.txt", nullptr);
    stand_in.fail_rename = false;
    if (!reached_) {
        fs().close(h);
        GTEST_SKIP() << "the C library cannot be stood in for here";
    }
    EXPECT_EQ(stand_in.renames, 1);
    EXPECT_NE(replaced, 0);
    struct stat temporary {};
    ASSERT_EQ(::fstat(h, &temporary), 0);
    EXPECT_EQ(temporary.st_mode & 07777, 0600u);
    EXPECT_EQ(temporary.st_uid, ::geteuid());
    EXPECT_EQ(temporary.st_gid, ::getegid());
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(read_file(dir / "TALVOREN.$$$"), "new");
    struct stat target {};
    ASSERT_EQ(::stat((dir / "target.txt").c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 07777, 0664u);
    EXPECT_EQ(target.st_uid, root ? 12345u : ::geteuid());
    EXPECT_EQ(read_file(dir / "target.txt"), "old");
}

// Another run takes the temporary name over after every create and every look
// at a leftover: the create is tried four times and then fails, and each try's
// descriptor is closed before the next try opens another.
TEST_F(TemporaryFileRacesPosix, ACreateRacedByAnotherRunIsTriedFourTimes) {
    const int before = open_descriptors();
    stand_in.take_over_suffix = "TALVOREN.$$$";
    const int h = fs().lfn_open(dir.dos() + "TALVOREN.$$$", create_exclusive | open_temporary, 0);
    stand_in.take_over_suffix = nullptr;
    if (!reached_) {
        GTEST_SKIP() << "the C library cannot be stood in for here";
    }
    EXPECT_EQ(h, -1);
    EXPECT_EQ(stand_in.take_overs, 4);
    EXPECT_EQ(stand_in.most_descriptors, before + 1);
    EXPECT_EQ(open_descriptors(), before);
    // The other run's file stays where it put it.
    EXPECT_EQ(read_file(dir / "TALVOREN.$$$"), "");
}

}  // namespace
}  // namespace talvoren

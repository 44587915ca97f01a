// The host file services seen through their DOS interface: resolution, short
// names, opening and sharing, search, paths and the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "doubles/flag_names.h"
#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::any_entry;
using test::any_file;
using test::create_exclusive;
using test::permit_read_write;
using test::read_file;
using test::read_shared;
using test::scratch_dir;
using test::write_exclusive;
using test::write_file;

// Read system calls this thread has made so far, or -1 where the host does not
// count them.
long read_calls() {
    int fd = ::open("/proc/thread-self/io", O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    const char* at = std::strstr(text, "syscr: ");
    return at != nullptr ? std::atol(at + 7) : -1;
}

// Read system calls made by `body` alone, or -1 where they cannot be counted.
long read_calls_of(const std::function<void()>& body) {
    const long first = read_calls();
    const long second = read_calls();  // the cost of one count
    body();
    const long third = read_calls();
    return first < 0 ? -1 : (third - second) - (second - first);
}

class FileServicesPosix : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    // Short names of every entry of `dos_dir` (ending in a backslash), in order.
    std::vector<std::string> listing(const std::string& dos_dir, unsigned mask = any_entry) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(dos_dir + "*.*", mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name);
        }
        return names;
    }

    scratch_dir dir;
};

TEST_F(FileServicesPosix, ShortNamesFollowTheHostNameOrder) {
    for (const char* name :
         {"index.html", "my file.txt", ".profile", "Makefile", "makefile", "main.c", "README"}) {
        write_file(dir / name, "x");
    }
    // Byte order: ".profile" "Makefile" "README" "index.html" "main.c" "makefile" "my file.txt"
    std::vector<std::string> expected = {"PROFIL~1", "MAKEFILE", "README",      "INDEX~1.HTM",
                                         "MAIN.C",   "MAKEFI~1", "MYFILE~1.TXT"};
    EXPECT_EQ(listing(dir.dos()), expected);

    struct {
        const char* dos;
        const char* long_name;
    } cases[] = {
        {"INDEX~1.HTM", "index.html"},
        {"index.HTML", "index.html"},
        {"MYFILE~1.TXT", "my file.txt"},
        {"profil~1", ".profile"},
        {"MAKEFILE", "Makefile"},
        {"makefile", "makefile"},
        {"MAKEFI~1", "makefile"},
        {"Main.C", "main.c"},
        {"readme", "README"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        std::string long_path;
        ASSERT_EQ(fs().get_long_path(dir.dos() + c.dos, long_path), 0);
        EXPECT_EQ(long_path, dir.dos() + c.long_name);
    }
}

TEST_F(FileServicesPosix, CreatedEntriesKeepTheOtherAliases) {
    write_file(dir / "long name one.txt", "1");
    write_file(dir / "long name two.txt", "2");
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    // "long name a.txt" sorts before both, yet the run's new file takes the next alias.
    int h = fs().lfn_open(dir.dos() + "long name a.txt", create_exclusive, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(listing(dir.dos()),
              (std::vector<std::string>{"LONGNA~3.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(dir.dos() + "long name a.txt", short_path), 0);
    EXPECT_EQ(short_path.substr(short_path.rfind('\\') + 1), "LONGNA~3.TXT");
    EXPECT_EQ(read_file(dir / "long name one.txt"), "1");
}

TEST_F(FileServicesPosix, AFreedShortNameGoesToTheNextNewAlias) {
    // "ab~1.txt" holds the alias that "a b.txt" would have had.
    write_file(dir / "ab~1.txt", "literal");
    write_file(dir / "a b.txt", "x");
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"AB~2.TXT", "AB~1.TXT"}));
    ASSERT_EQ(fs().delete_file(dir.dos() + "AB~1.TXT"), 0);
    int h = fs().lfn_open(dir.dos() + "a  b.txt", create_exclusive, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"AB~1.TXT", "AB~2.TXT"}));
    std::string long_path;
    ASSERT_EQ(fs().get_long_path(dir.dos() + "AB~1.TXT", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "a  b.txt");
}

// A dot name is hidden; broken links and FIFOs are never delivered, whatever
// the mask.
TEST_F(FileServicesPosix, FindNeverDeliversBrokenLinksOrFifos) {
    write_file(dir / "plain.txt", "x");
    write_file(dir / ".hidden", "x");
    test::make_dir(dir / "sub");
    ASSERT_EQ(::symlink("nowhere", (dir / "broken").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(listing(dir.dos(), attr_read_only | attr_archive),
              (std::vector<std::string>{"PLAIN.TXT"}));
    EXPECT_EQ(listing(dir.dos(), attr_read_only | attr_directory | attr_archive),
              (std::vector<std::string>{"PLAIN.TXT", "SUB"}));
    EXPECT_EQ(listing(dir.dos(), any_file), (std::vector<std::string>{"HIDDEN~1", "PLAIN.TXT"}));
    EXPECT_EQ(listing(dir.dos(), any_entry),
              (std::vector<std::string>{"HIDDEN~1", "PLAIN.TXT", "SUB"}));
}

// A FIFO where a file was expected is refused at once, never waited on, in
// every access mode.
TEST_F(FileServicesPosix, OnlyRegularFilesOpen) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (int flags :
         {read_shared, int{open_read_write}, create_exclusive, open_write | open_append}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        EXPECT_EQ(fs().open(dir.dos() + "FIFO", flags, permit_read_write), -1);
        EXPECT_EQ(fs().lfn_open(dir.dos() + "FIFO", flags, 0), -1);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// open_no_follow refuses a link at the last component, seen before or after the
// layer listed the directory, and leaves the file it names alone; a plain file opens.
TEST_F(FileServicesPosix, NoFollowRefusesALinkAtTheLastComponent) {
    test::write_file(dir / "target.txt", "kept\n");
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link.tmp").c_str()), 0);
    const int create = create_exclusive | open_no_follow;
    EXPECT_EQ(fs().lfn_open(dir.dos() + "link.tmp", create, 0), -1);
    EXPECT_EQ(fs().open(dir.dos() + "LINK.TMP", create | open_binary, permit_write), -1);
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "late.tmp").c_str()), 0);
    EXPECT_EQ(fs().lfn_open(dir.dos() + "late.tmp", create, 0), -1);
    EXPECT_EQ(test::read_file(dir / "target.txt"), "kept\n");

    int handle = fs().lfn_open(dir.dos() + "fresh.tmp", create, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fs().close(handle), 0);
    handle = fs().lfn_open(dir.dos() + "target.txt", create, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fs().close(handle), 0);
}

// Entries made behind the layer's back after it listed the directory: a create
// with truncate finds each of them and keeps every rule of an open.
TEST_F(FileServicesPosix, CreateMeetsEntriesTheLayerHasNotSeen) {
    EXPECT_EQ(listing(dir.dos()), std::vector<std::string>{});
    write_file(dir / "locked.txt", "keep");
    write_file(dir / "ro.txt", "read only");
    ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
    write_file(dir / "target.txt", "old");
    ASSERT_EQ(::symlink("target.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    write_file(dir / "Long Name.txt", "old");
    int holder = ::open((dir / "locked.txt").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);

    // The lock is checked before any byte is cut; a read-only file stays whole.
    EXPECT_EQ(fs().lfn_open(dir.dos() + "locked.txt", create_exclusive, 0), -1);
    EXPECT_EQ(read_file(dir / "locked.txt"), "keep");
    EXPECT_EQ(fs().open(dir.dos() + "ro.txt", create_exclusive | open_binary, permit_write), -1);
    EXPECT_EQ(read_file(dir / "ro.txt"), "read only");
    // A broken link is not followed into a new file; a link to a file writes it.
    EXPECT_EQ(fs().lfn_open(dir.dos() + "dangling", create_exclusive, 0), -1);
    EXPECT_FALSE(test::file_exists(dir / "nowhere"));
    int h = fs().lfn_open(dir.dos() + "link.txt", create_exclusive, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "new", 3), 3);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(read_file(dir / "target.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // An existing long name is cut and gets its short name.
    h = fs().lfn_open(dir.dos() + "Long Name.txt", create_exclusive, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(read_file(dir / "Long Name.txt"), "");
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(dir.dos() + "Long Name.txt", short_path), 0);
    EXPECT_EQ(short_path.substr(short_path.rfind('\\') + 1), "LONGNA~1.TXT");
    ::close(holder);
}

// A handle closed or never given out cannot be moved, not even one that is a
// descriptor of a file opened past the layer.
TEST_F(FileServicesPosix, AHandleClosedOrNeverGivenOutCannotBeMoved) {
    write_file(dir / "New File.txt", "hello World!");
    const int h = fs().open(dir.dos() + "new file.TXT", read_shared, permit_read);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    const int raw = ::open((dir / "New File.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    for (int bad : {h, -1, raw}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fs().seek(bad, 0, seek_start), -1);
        EXPECT_EQ(fs().seek(bad, 0, seek_end), -1);
    }
    ::close(raw);
}

// A read that gets fewer bytes than asked has met the end of the file and makes
// no second system call to see it.
TEST_F(FileServicesPosix, AShortReadEndsTheRead) {
    write_file(dir / "twelve.txt", "hello world!");
    int h = fs().open(dir.dos() + "TWELVE.TXT", read_shared, permit_read);
    ASSERT_GE(h, 0);
    char buffer[64];
    long got = 0;
    const long calls = read_calls_of([&] { got = fs().read(h, buffer, sizeof buffer); });
    EXPECT_EQ(got, 12);
    EXPECT_EQ(std::string(buffer, 12), "hello world!");
    if (calls >= 0) {
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(fs().read(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(fs().close(h), 0);
}

// A positioned read is one system call, even when it reads fewer bytes than asked.
TEST_F(FileServicesPosix, ReadAtIsOneSystemCall) {
    write_file(dir / "digits.txt", "0123456789");
    int h = fs().open(dir.dos() + "DIGITS.TXT", read_shared, permit_read);
    ASSERT_GE(h, 0);
    char buffer[16];
    const long calls = read_calls_of([&] { EXPECT_EQ(fs().read_at(h, 8, buffer, 16), 2); });
    if (calls >= 0) {
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(fs().close(h), 0);
}

// The host's own failures reach the caller as -1, never as an end of file or a
// success. Each is provoked honestly: the descriptor behind a handle is swapped
// for one the call fails on, as another part of the process might do.
TEST_F(FileServicesPosix, HostFailuresAnswerMinusOne) {
    write_file(dir / "data.txt", "0123456789");
    char buffer[16];
    // Read and positioned read on a descriptor that is a directory: EISDIR.
    int h = fs().open(dir.dos() + "DATA.TXT", read_shared, permit_read);
    ASSERT_GE(h, 0);
    int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(::dup2(directory, h), h);
    ::close(directory);
    EXPECT_EQ(fs().read(h, buffer, sizeof buffer), -1);
    EXPECT_EQ(fs().read_at(h, 2, buffer, sizeof buffer), -1);
    EXPECT_EQ(fs().close(h), 0);

    // Write to a pipe whose reader is gone, SIGPIPE ignored: EPIPE.
    h = fs().open(dir.dos() + "DATA.TXT", write_exclusive, permit_write);
    ASSERT_GE(h, 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    ASSERT_EQ(::dup2(ends[1], h), h);
    ::close(ends[1]);
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);
    EXPECT_EQ(fs().write(h, "abc", 3), -1);
    ASSERT_EQ(::sigaction(SIGPIPE, &saved, nullptr), 0);
    EXPECT_EQ(fs().close(h), 0);

    // Close of a descriptor closed behind the layer's back: EBADF.
    h = fs().open(dir.dos() + "DATA.TXT", write_exclusive, permit_write);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs().write(h, "x", 1), 1);
    ASSERT_EQ(::close(h), 0);
    EXPECT_EQ(fs().close(h), -1);
    EXPECT_EQ(read_file(dir / "data.txt"), "x123456789");

#ifdef O_PATH
    // A time set on the handle, bytes written since, and a descriptor that takes
    // no time (a path-only one) at close: the close still frees the descriptor
    // but answers -1.
    h = fs().open(dir.dos() + "DATA.TXT", write_exclusive, permit_write);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs().set_file_time(h, file_time{1234567890, 0}), 0);
    ASSERT_EQ(fs().write(h, "y", 1), 1);
    int path_only = ::open((dir / "data.txt").c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(path_only, 0);
    ASSERT_EQ(::dup2(path_only, h), h);
    ::close(path_only);
    EXPECT_EQ(fs().close(h), -1);
    EXPECT_EQ(::fcntl(h, F_GETFD), -1);
    EXPECT_EQ(read_file(dir / "data.txt"), "y123456789");
#endif
}

// A file an open creates: private ones are readable and writable by their owner
// only, plain ones get 0666 less the umask; a read-only one loses the write bits.
TEST_F(FileServicesPosix, CreatedFilesGetTheirModes) {
    struct mode_case {
        int flags;
        unsigned attributes;
        mode_t umask;
        mode_t mode;
    };
    const mode_case cases[] = {
        {create_exclusive, 0, 022, 0644},
        {create_exclusive, 0, 027, 0640},
        {create_exclusive, 0, 0, 0666},
        {create_exclusive, attr_read_only, 022, 0444},
        {create_exclusive | open_private, 0, 022, 0600},
        {create_exclusive | open_private, 0, 0, 0600},
        {create_exclusive | open_private, attr_read_only, 0, 0400},
        {create_exclusive | open_temporary, 0, 0, 0600},
    };
    int made = 0;
    for (const mode_case& c : cases) {
        const std::string name = "made" + std::to_string(made++) + ".txt";
        SCOPED_TRACE(name);
        const mode_t saved = ::umask(c.umask);
        const int h = fs().lfn_open(dir.dos() + name, c.flags, c.attributes);
        ::umask(saved);
        ASSERT_GE(h, 0);
        EXPECT_EQ(fs().close(h), 0);
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    // The plain service alike.
    const mode_t saved = ::umask(022);
    const int h = fs().open(dir.dos() + "PLAIN.TXT", create_exclusive | open_binary, permit_write);
    ::umask(saved);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "PLAIN.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The umask of this process, left as it is.
mode_t test_umask() {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Descriptors this process has open now.
int open_descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

// With standard input closed a create lands on descriptor 0: the file is opened
// once, on that descriptor, and after the close nothing stays open.
TEST_F(FileServicesPosix, ACreateOnDescriptorZeroOpensOnceAndLeaksNothing) {
    write_file(dir / "TALVOREN.$$$", "leftover");
    struct create_case {
        const char* name;
        int flags;
    };
    const create_case cases[] = {
        {"new.txt", create_exclusive},
        {"private.txt", create_exclusive | open_private},
        // A leftover taken over, then the file the row before left.
        {"TALVOREN.$$$", create_exclusive | open_temporary},
        {"TALVOREN.$$$", create_exclusive | open_temporary},
    };
    const int saved_input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    for (const create_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (saved_input >= 0) {
            ::close(0);
        }
        const int before = open_descriptors();
        const int h = fs().lfn_open(dir.dos() + c.name, c.flags, 0);
        const int during = open_descriptors();
        const long put = fs().write(h, "made", 4);
        const int closed = fs().close(h);
        const int after = open_descriptors();
        if (saved_input >= 0) {
            EXPECT_EQ(::dup2(saved_input, 0), 0);
        }
        EXPECT_EQ(h, 0);
        EXPECT_EQ(during, before + 1);
        EXPECT_EQ(put, 4);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(after, before);
        EXPECT_EQ(read_file(dir / c.name), "made");
    }
    // A file made on descriptor 0 is one this open made: it takes a source's bits.
    write_file(dir / "source.txt", "s");
    ASSERT_EQ(::chmod((dir / "source.txt").c_str(), 0640), 0);
    const int source = fs().lfn_open(dir.dos() + "source.txt", share_deny_write, 0);
    ASSERT_GT(source, 0);
    if (saved_input >= 0) {
        ::close(0);
    }
    const int copy = fs().lfn_open(dir.dos() + "copy.txt", create_exclusive | open_private, 0);
    const int given = fs().copy_permissions(source, copy);
    const int closed = fs().close(copy);
    if (saved_input >= 0) {
        EXPECT_EQ(::dup2(saved_input, 0), 0);
        ::close(saved_input);
    }
    EXPECT_EQ(copy, 0);
    EXPECT_EQ(given, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(fs().close(source), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "copy.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, (0640 & ~test_umask()) | 0200);
}

// Descriptor 0 is a handle like any other: with standard input closed, the next
// open gets it, and every service works on it.
TEST_F(FileServicesPosix, AHandleOnDescriptorZeroWorks) {
    write_file(dir / "data.txt", "hello");
    // Standard input is kept on a descriptor the open cannot take, and put back.
    const int saved_input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (saved_input >= 0) {
        ::close(0);
    }
    const int h = fs().open(dir.dos() + "DATA.TXT", open_read_write, permit_read_write);
    char buffer[8] = {};
    const long got = fs().read(h, buffer, sizeof buffer);
    const std::int64_t at = fs().seek(h, 0, seek_end);
    const long put = fs().write(h, "!", 1);
    file_time time;
    const int timed = fs().get_file_time(h, time);
    const int closed = fs().close(h);
    if (saved_input >= 0) {
        EXPECT_EQ(::dup2(saved_input, 0), 0);
        ::close(saved_input);
    }
    EXPECT_EQ(h, 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(at, 5);
    EXPECT_EQ(put, 1);
    EXPECT_EQ(timed, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(read_file(dir / "data.txt"), "hello!");
}

// A directory that holds `filler_files` files beside what a test puts there: too
// many entries to be listed for a name that the host can be asked for.
constexpr std::size_t filler_files = 300;
void make_big_parent(const scratch_dir& here) {
    test::make_dir(here / "parent");
    for (std::size_t i = 0; i < filler_files; ++i) {
        write_file(here / ("parent/z" + std::to_string(i)), "");
    }
}

// A directory on a path is listed only where an entry's short name depends on
// its other entries; where it is not, the short name found without the listing
// is the one the listing gives.
TEST_F(FileServicesPosix, PathComponentsResolveWithoutListingTheirDirectory) {
    struct {
        const char* target;                 // a directory in "parent", holding "f.txt"
        std::vector<const char*> siblings;  // other entries of "parent"
        const char* short_name;             // the target's short name
        bool parent_listed;                 // for that short name
    } cases[] = {
        {"src", {"a", "b", "zz long name"}, "SRC", false},
        {"SRC", {"src", "Src"}, "SRC", false},  // no other spelling sorts first
        {"Src", {"src"}, "SRC", false},
        {"src", {"SRC"}, "SRC~1", true},  // "SRC" comes first and claims the form
        {"src", {"sRc"}, "SRC~1", true},
        {"ab~1", {"a b"}, "AB~1", false},  // a valid name claims its form first
        {"long directory", {"long dir"}, "LONGDI~2", true},
        {"abcdefgh.ijk", {}, "ABCDEFGH.IJK", true},  // too many spellings to ask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        scratch_dir here;
        make_big_parent(here);
        for (const char* sibling : c.siblings) {
            test::make_dir(here / ("parent/" + std::string(sibling)));
        }
        test::make_dir(here / ("parent/" + std::string(c.target)));
        write_file(here / ("parent/" + std::string(c.target) + "/f.txt"), "x");
        const std::string dos = here.dos() + "parent\\" + c.target + "\\f.txt";

        forget_host_state();
        std::size_t before = host_listings_made();
        std::string long_path;
        ASSERT_EQ(fs().get_long_path(dos, long_path), 0);
        EXPECT_EQ(long_path, dos);
        // Neither the parent nor the target is listed for an exact long path.
        EXPECT_EQ(host_listings_made(), before);
        // The scratch directory's own ancestors may need listing, "parent" only
        // where the case says so; the target, small, is listed for its one file.
        std::string parent_short;
        ASSERT_EQ(fs().get_short_path(here.dos() + "parent", parent_short), 0);
        before = host_listings_made();
        std::string short_path;
        ASSERT_EQ(fs().get_short_path(dos, short_path), 0);
        EXPECT_EQ(short_path, parent_short + "\\" + c.short_name + "\\F.TXT");
        EXPECT_EQ(host_listings_made() - before, c.parent_listed ? 2u : 1u);

        // The listing gives the same short name (the scratch directory's own may
        // differ: other tests make entries beside it meanwhile).
        forget_host_state();
        EXPECT_EQ(listing(here.dos() + "parent\\").size(), c.siblings.size() + 1 + filler_files);
        std::string listed_short;
        ASSERT_EQ(fs().get_short_path(dos, listed_short), 0);
        const std::string tail = std::string("\\PARENT\\") + c.short_name + "\\F.TXT";
        ASSERT_GE(listed_short.size(), tail.size());
        EXPECT_EQ(listed_short.substr(listed_short.size() - tail.size()), tail);
    }
}

// Another spelling of a name, or a short form, in a directory not listed: the
// host is asked for the spellings where only they can hold the name, and the
// answer is the one the listing gives.
TEST_F(FileServicesPosix, SpellingsResolveAsTheListingDoes) {
    struct {
        std::vector<const char*> entries;  // of "parent"
        const char* asked;
        const char* found;  // null: names nothing
        bool parent_listed;
    } cases[] = {
        {{"src"}, "SRC", "src", false},
        {{"src", "Src"}, "SRC", "Src", false},  // the first in byte order
        {{"src", "Src"}, "src", "src", false},  // the exact name first
        {{"a b.txt"}, "A B.TXT", "a b.txt", false},
        {{"src"}, "nothing", nullptr, false},
        {{"ab~1", "a b"}, "AB~1", "ab~1", false},  // a valid name holds its form
        {{"a b"}, "AB~1", "a b", true},            // an alias needs the others
        {{"long directory"}, "LONGDI~1", "long directory", true},
        {{"abcdefghij"}, "ABCDEFGHIJ", "abcdefghij", true},  // too many spellings
        {{"ab~1 long"}, "AB~1 LONG", "ab~1 long", true},     // an alias might hold it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        scratch_dir here;
        make_big_parent(here);
        for (const char* entry : c.entries) {
            test::make_dir(here / ("parent/" + std::string(entry)));
        }
        const std::string dos = here.dos() + "parent\\" + c.asked;
        for (bool listed_first : {false, true}) {
            SCOPED_TRACE(listed_first ? "listed first" : "not listed");
            forget_host_state();
            std::string long_path;
            ASSERT_EQ(fs().get_long_path(here.dos() + "parent", long_path), 0);
            if (listed_first) {
                EXPECT_EQ(listing(here.dos() + "parent\\").size(), c.entries.size() + filler_files);
            }
            const std::size_t before = host_listings_made();
            const bool found = fs().get_long_path(dos, long_path) == 0;
            EXPECT_EQ(found, c.found != nullptr);
            if (found && c.found != nullptr) {
                EXPECT_EQ(long_path, here.dos() + "parent\\" + c.found);
            }
            if (!listed_first) {
                EXPECT_EQ(host_listings_made() - before, c.parent_listed ? 1u : 0u);
            }
        }
    }
}

// Entries found by name follow the layer's own renames and deletes.
TEST_F(FileServicesPosix, EntriesFoundByNameFollowRenamesAndDeletes) {
    test::make_dir(dir / "p");
    test::make_dir(dir / "p/old");
    write_file(dir / "p/old/f.txt", "x");
    std::string long_path;
    ASSERT_EQ(fs().get_long_path(dir.dos() + "p\\old\\f.txt", long_path), 0);
    ASSERT_EQ(fs().lfn_rename(dir.dos() + "p\\old", dir.dos() + "p\\new"), 0);
    EXPECT_NE(fs().get_long_path(dir.dos() + "p\\old\\f.txt", long_path), 0);
    ASSERT_EQ(fs().get_long_path(dir.dos() + "p\\new\\f.txt", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "p\\new\\f.txt");
    ASSERT_EQ(fs().delete_file(dir.dos() + "p\\new\\f.txt"), 0);
    EXPECT_NE(fs().get_long_path(dir.dos() + "p\\new\\f.txt", long_path), 0);
}

TEST_F(FileServicesPosix, CurrentDriveAndDirectory) {
    test::make_dir(dir / "Long Directory");
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir((dir / "Long Directory").c_str()), 0);
    std::string long_form;
    std::string short_form;
    EXPECT_EQ(fs().current_drive(), 2);
    EXPECT_EQ(fs().lfn_get_current_dir(0, long_form), 0);
    EXPECT_EQ(fs().current_directory(3, short_form), 0);
    std::string host = dir.path().substr(1);
    for (char& c : host) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(long_form, host + "\\Long Directory");
    EXPECT_EQ(short_form.substr(short_form.rfind('\\') + 1), "LONGDI~1");
    write_file("here.txt", "h");
    std::string long_path;
    EXPECT_EQ(fs().get_long_path("HERE.TXT", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "Long Directory\\here.txt");
    // A drive alone names its current directory, in either form.
    EXPECT_EQ(fs().get_long_path("C:", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "Long Directory");
    EXPECT_EQ(fs().get_short_path("c:", long_path), 0);
    EXPECT_EQ(long_path, "C:\\" + short_form);
    EXPECT_NE(fs().get_short_path("Q:", long_path), 0);
    EXPECT_NE(fs().current_directory(4, short_form), 0);
    EXPECT_NE(fs().current_directory(27, short_form), 0);
    ASSERT_EQ(::chdir(saved), 0);
}

// A working directory at or below a test drive's root is that drive's current
// directory; one beside it (its root's name as a prefix) lies outside.
TEST_F(FileServicesPosix, WorkingDirectoryInsideATestDrive) {
    test::make_dir(dir / "drive");
    test::make_dir(dir / "drive/Sub Dir");
    test::make_dir(dir / "drive/Sub Dir/Inner");
    test::make_dir(dir / "drive2");
    write_file(dir / "drive/Sub Dir/Inner/here.txt", "h");
    add_test_drive('t', dir / "drive", true);
    struct {
        const char* cwd;
        const char* short_form;
        const char* long_form;
    } cases[] = {
        {"drive/Sub Dir/Inner", "SUBDIR~1\\INNER", "Sub Dir\\Inner"},
        {"drive/Sub Dir", "SUBDIR~1", "Sub Dir"},
        {"drive", "", ""},
        {"drive2", "", ""},
    };
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        ASSERT_EQ(::chdir((dir / c.cwd).c_str()), 0);
        std::string short_form;
        std::string long_form;
        EXPECT_EQ(fs().current_directory(20, short_form), 0);
        EXPECT_EQ(short_form, c.short_form);
        EXPECT_EQ(fs().lfn_get_current_dir(20, long_form), 0);
        EXPECT_EQ(long_form, c.long_form);
    }
    ASSERT_EQ(::chdir((dir / "drive/Sub Dir/Inner").c_str()), 0);
    std::string long_path;
    EXPECT_EQ(fs().get_long_path("T:HERE.TXT", long_path), 0);
    EXPECT_EQ(long_path, "T:\\Sub Dir\\Inner\\here.txt");
    EXPECT_EQ(fs().get_long_path("t:..\\..\\Sub Dir\\Inner\\here.txt", long_path), 0);
    EXPECT_EQ(long_path, "T:\\Sub Dir\\Inner\\here.txt");
    ASSERT_EQ(::chdir(saved), 0);
}

// A path from a drive's root never asks for the working directory: with the
// working directory removed, only relative paths fail.
TEST_F(FileServicesPosix, PathsFromTheRootNeedNoWorkingDirectory) {
    test::make_dir(dir / "gone");
    write_file(dir / "data.txt", "d");
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir((dir / "gone").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
    std::string long_path;
    EXPECT_EQ(fs().get_long_path(dir.dos() + "DATA.TXT", long_path), 0);
    int h = fs().open(dir.dos() + "data.txt", read_shared, permit_read);
    EXPECT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_NE(fs().get_long_path("C:DATA.TXT", long_path), 0);
    EXPECT_NE(fs().get_long_path("..\\DATA.TXT", long_path), 0);
    ASSERT_EQ(::chdir(saved), 0);
}

}  // namespace
}  // namespace talvoren

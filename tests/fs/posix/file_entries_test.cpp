// Attributes, times, delete, rename and replace through the host file services,
// the drives tests add, and paths that must never harm the layer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
using test::read_shared;
using test::write_exclusive;
// What the attribute and time services by path take and give.
struct attribute_words {
    unsigned attributes = 0;
    file_time write_time;
};

using test::file_exists;
using test::read_file;
using test::scratch_dir;
using test::write_file;

mode_t mode_of(const std::string& host_path) {
    struct stat st {};
    EXPECT_EQ(::stat(host_path.c_str(), &st), 0) << host_path;
    return st.st_mode & 07777;
}

class FileEntriesPosix : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    std::vector<std::string> listing(const std::string& dos_dir) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(dos_dir + "*.*", any_entry, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name);
        }
        return names;
    }

    scratch_dir dir;
};

// The read-only attribute is the owner's write bit and gives back what the other
// bits were; execute bits do not make a file read-only.
TEST_F(FileEntriesPosix, AttributesRoundTripThroughTheWriteBits) {
    write_file(dir / "file.txt", "x");
    ::chmod((dir / "file.txt").c_str(), 0775);
    attribute_words words;
    ASSERT_EQ(fs().lfn_get_attributes(dir.dos() + "FILE.TXT", words.attributes), 0);
    EXPECT_EQ(words.attributes, attr_archive);
    ASSERT_EQ(fs().set_attributes(dir.dos() + "file.txt", attr_read_only | attr_archive), 0);
    EXPECT_EQ(mode_of(dir / "file.txt"), 0555u);
    ASSERT_EQ(fs().set_attributes(dir.dos() + "file.txt", 0), 0);
    EXPECT_EQ(mode_of(dir / "file.txt"), 0755u);
    words.attributes = attr_read_only;
    ASSERT_EQ(fs().lfn_set_attributes(dir.dos() + "file.txt", words.attributes), 0);
    EXPECT_EQ(mode_of(dir / "file.txt"), 0555u);
}

// The search reports what a link names, with the link bit, so that a walk can
// leave links to directories alone; a plain entry has no link bit.
TEST_F(FileEntriesPosix, SearchMarksLinks) {
    test::make_dir(dir / "real");
    write_file(dir / "file.txt", "");
    ASSERT_EQ(::symlink("real", (dir / "tolink").c_str()), 0);
    ASSERT_EQ(::symlink("file.txt", (dir / "flink").c_str()), 0);
    std::vector<std::string> found;
    find_record record;
    for (int rc = fs().find_first(dir.dos() + "*.*", attr_directory, record); rc == 0;
         rc = fs().find_next(record)) {
        found.push_back(record.short_name + ":" + std::to_string(record.attributes));
    }
    EXPECT_EQ(found,
              (std::vector<std::string>{"FILE.TXT:" + std::to_string(attr_archive),
                                        "FLINK:" + std::to_string(attr_archive | attr_link),
                                        "REAL:" + std::to_string(attr_directory),
                                        "TOLINK:" + std::to_string(attr_directory | attr_link)}));
}

// A new directory gets the permissions that the umask leaves, as a shell's mkdir.
TEST_F(FileEntriesPosix, MakeDirectoryFollowsTheUmask) {
    const mode_t saved = ::umask(027);
    const int made = fs().make_directory(dir.dos() + "made");
    ::umask(saved);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(mode_of(dir / "made"), 0750u);
}

// A link that names nothing has no attributes to read or change, whatever the
// bits asked for, and nothing appears where it points.
TEST_F(FileEntriesPosix, ADanglingLinkHasNoAttributes) {
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    const std::string path = dir.dos() + "dangling";
    for (unsigned bits : {0u, unsigned{attr_read_only}, unsigned{attr_archive}}) {
        SCOPED_TRACE(bits);
        EXPECT_NE(fs().set_attributes(path, bits), 0);
        attribute_words words;
        words.attributes = bits;
        EXPECT_NE(fs().lfn_set_attributes(path, words.attributes), 0);
    }
    attribute_words words;
    words.write_time = {1234567890, 0};
    EXPECT_NE(fs().lfn_get_attributes(path, words.attributes), 0);
    EXPECT_NE(fs().lfn_set_write_time(path, words.write_time), 0);
    EXPECT_NE(fs().lfn_get_write_time(path, words.write_time), 0);
    EXPECT_FALSE(file_exists(dir / "nowhere"));
}

// A write time keeps its nanoseconds, by path and through a handle.
TEST_F(FileEntriesPosix, TimesKeepTheirNanoseconds) {
    write_file(dir / "from.txt", "a");
    write_file(dir / "to.txt", "b");
    attribute_words words;
    words.write_time = {1234567890, 123456789};
    ASSERT_EQ(fs().lfn_set_write_time(dir.dos() + "FROM.TXT", words.write_time), 0);
    attribute_words back;
    ASSERT_EQ(fs().lfn_get_write_time(dir.dos() + "from.txt", back.write_time), 0);
    EXPECT_EQ(back.write_time.seconds, 1234567890);
    EXPECT_EQ(back.write_time.nanoseconds, 123456789);

    int from = fs().open(dir.dos() + "FROM.TXT", read_shared, permit_read);
    int to = fs().open(dir.dos() + "TO.TXT", write_exclusive, permit_write);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    file_time time;
    ASSERT_EQ(fs().get_file_time(from, time), 0);
    ASSERT_EQ(fs().set_file_time(to, time), 0);
    EXPECT_EQ(fs().write(to, "more", 4), 4);
    EXPECT_EQ(fs().close(to), 0);
    EXPECT_EQ(fs().close(from), 0);
    ASSERT_EQ(fs().lfn_get_write_time(dir.dos() + "TO.TXT", back.write_time), 0);
    EXPECT_EQ(back.write_time.seconds, 1234567890);
    EXPECT_EQ(back.write_time.nanoseconds, 123456789);
}

// A renamed entry takes the alias of its new name, in the listing's byte order.
TEST_F(FileEntriesPosix, RenameAndDeleteKeepTheListingCurrent) {
    write_file(dir / "old name.txt", "o");
    write_file(dir / "other.txt", "x");
    test::make_dir(dir / "sub");
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"OLDNAM~1.TXT", "OTHER.TXT", "SUB"}));
    EXPECT_EQ(fs().lfn_rename(dir.dos() + "OLDNAM~1.TXT", dir.dos() + "New Name.txt"), 0);
    EXPECT_TRUE(file_exists(dir / "New Name.txt"));
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"NEWNAM~1.TXT", "OTHER.TXT", "SUB"}));
    EXPECT_EQ(fs().delete_file(dir.dos() + "other.txt"), 0);
    EXPECT_FALSE(file_exists(dir / "other.txt"));
    EXPECT_EQ(fs().rename(dir.dos() + "SUB", dir.dos() + "MOVED"), 0);
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"MOVED", "NEWNAM~1.TXT"}));
}

// A rename the host refuses is a failure, and the layer goes on knowing each
// name as the host has it: a directory moved into itself (refused on every file
// system, for root too) and a file removed behind the layer's back.
TEST_F(FileEntriesPosix, ARenameTheHostRefusesFails) {
    test::make_dir(dir / "sub");
    test::make_dir(dir / "sub/inner");
    write_file(dir / "gone.txt", "g");
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"GONE.TXT", "SUB"}));
    ASSERT_EQ(::unlink((dir / "gone.txt").c_str()), 0);
    struct refused_case {
        const char* from;
        const char* to;
    };
    const refused_case cases[] = {
        {"SUB", "SUB\\INNER\\MOVED"},
        {"GONE.TXT", "NEW.TXT"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.from);
        for (bool lfn : {false, true}) {
            EXPECT_NE(lfn ? fs().lfn_rename(dir.dos() + c.from, dir.dos() + c.to)
                          : fs().rename(dir.dos() + c.from, dir.dos() + c.to),
                      0);
            std::string long_path;
            EXPECT_NE(fs().get_long_path(dir.dos() + c.to, long_path), 0) << lfn;
        }
    }
    std::string long_path;
    ASSERT_EQ(fs().get_long_path(dir.dos() + "SUB\\INNER", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "sub\\inner");
    EXPECT_EQ(listing(dir.dos() + "SUB\\"), (std::vector<std::string>{"INNER"}));
}

// A make-directory the host refuses (a name too long for it) leaves no entry
// behind; one that finds a directory made behind the layer's back fails, and the
// layer knows that directory from then on.
TEST_F(FileEntriesPosix, MakeDirectoryKnowsWhatTheHostHas) {
    EXPECT_EQ(listing(dir.dos()), std::vector<std::string>{});
    const std::string too_long(300, 'n');
    EXPECT_NE(fs().make_directory(dir.dos() + too_long), 0);
    std::string long_path;
    EXPECT_NE(fs().get_long_path(dir.dos() + too_long, long_path), 0);
    std::vector<named_entry> names;
    ASSERT_EQ(fs().lfn_find_names(dir.dos(), names), 0);
    EXPECT_TRUE(names.empty());

    test::make_dir(dir / "Made Behind");
    EXPECT_NE(fs().make_directory(dir.dos() + "Made Behind"), 0);
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"MADEBE~1"}));
    ASSERT_EQ(fs().get_long_path(dir.dos() + "MADEBE~1", long_path), 0);
    EXPECT_EQ(long_path, dir.dos() + "Made Behind");
}

// A directory reached through a link and by its own path is one listing: what is
// made by one path is found by the other, and short names never repeat.
TEST_F(FileEntriesPosix, ADirectoryThroughALinkIsOneListing) {
    test::make_dir(dir / "real");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    EXPECT_EQ(listing(dir.dos() + "real\\"), std::vector<std::string>{});
    EXPECT_EQ(listing(dir.dos() + "link\\"), std::vector<std::string>{});
    for (const char* path : {"real\\long name a.txt", "link\\long name b.txt"}) {
        const int h = fs().lfn_open(dir.dos() + path, create_exclusive, 0);
        ASSERT_GE(h, 0) << path;
        EXPECT_EQ(fs().close(h), 0);
    }
    for (const char* through : {"real\\", "link\\"}) {
        SCOPED_TRACE(through);
        EXPECT_EQ(listing(dir.dos() + through),
                  (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
        std::string long_path;
        ASSERT_EQ(fs().get_long_path(dir.dos() + through + "LONGNA~2.TXT", long_path), 0);
        EXPECT_EQ(long_path.substr(long_path.rfind('\\') + 1), "long name b.txt");
    }
}

// Two host names that differ only in letter case: deleting either leaves the
// other reachable by every form of its name, the case-folded one included.
TEST_F(FileEntriesPosix, DeletingOneOfTwoCaseTwinsKeepsTheOther) {
    struct {
        const char* removed;
        const char* kept;
        const char* kept_alias;
    } cases[] = {
        {"Long Name.txt", "long name.txt", "LONGNA~2.TXT"},
        {"long name.txt", "Long Name.txt", "LONGNA~1.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        forget_host_state();
        write_file(dir / "Long Name.txt", "upper");
        write_file(dir / "long name.txt", "lower");
        EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
        ASSERT_EQ(fs().delete_file(dir.dos() + c.removed), 0);
        for (const std::string& form :
             {std::string(c.kept), std::string("LONG NAME.TXT"), std::string(c.kept_alias)}) {
            SCOPED_TRACE(form);
            std::string long_path;
            EXPECT_EQ(fs().get_long_path(dir.dos() + form, long_path), 0);
            EXPECT_EQ(long_path, dir.dos() + c.kept);
        }
        ASSERT_EQ(fs().delete_file(dir.dos() + "LONG NAME.TXT"), 0);
        EXPECT_FALSE(file_exists(dir / c.kept));
    }
}

TEST_F(FileEntriesPosix, ReplaceKeepsPermissionBitsAndOwner) {
    write_file(dir / "script.sh", "old");
    ::chmod((dir / "script.sh").c_str(), 0750);
    write_file(dir / "TALVOREN.$$$", "new");
    ::chmod((dir / "TALVOREN.$$$").c_str(), 0600);
    bool may_give_away = ::geteuid() == 0;
    if (may_give_away) {
        ASSERT_EQ(::chown((dir / "script.sh").c_str(), 1234, 4321), 0);
    }
    int handle = fs().open(dir.dos() + "TALVOREN.$$$", write_exclusive, 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(
        fs().replace_file(handle, dir.dos() + "TALVOREN.$$$", dir.dos() + "SCRIPT.SH", nullptr), 0);
    EXPECT_EQ(fs().close(handle), 0);
    EXPECT_EQ(read_file(dir / "script.sh"), "new");
    EXPECT_EQ(mode_of(dir / "script.sh"), 0750u);
    EXPECT_FALSE(file_exists(dir / "TALVOREN.$$$"));
    if (may_give_away) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / "script.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
    EXPECT_EQ(listing(dir.dos()), (std::vector<std::string>{"SCRIPT.SH"}));
    EXPECT_NE(
        fs().replace_file(handle, dir.dos() + "TALVOREN.$$$", dir.dos() + "SCRIPT.SH", nullptr), 0);
    EXPECT_EQ(read_file(dir / "script.sh"), "new");
}

TEST_F(FileEntriesPosix, ReplaceWritesThroughALink) {
    test::make_dir(dir / "real");
    write_file(dir / "real/target.txt", "old");
    ::chmod((dir / "real/target.txt").c_str(), 0640);
    ASSERT_EQ(::symlink("real/target.txt", (dir / "link.txt").c_str()), 0);
    write_file(dir / "new.tmp", "new");
    int handle = fs().open(dir.dos() + "NEW.TMP", write_exclusive, 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(fs().replace_file(handle, dir.dos() + "NEW.TMP", dir.dos() + "LINK.TXT", nullptr), 0);
    EXPECT_EQ(fs().close(handle), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir / "real/target.txt"), "new");
    EXPECT_EQ(mode_of(dir / "real/target.txt"), 0640u);
    EXPECT_FALSE(file_exists(dir / "new.tmp"));
}

// With the stamp of the file opened as the target, the replace happens only while
// the target's name (through a link: the file it names) still leads to that file,
// unchanged; otherwise nothing but the replacement is touched, and it goes.
TEST_F(FileEntriesPosix, ReplaceOnlyWhileTheTargetIsTheFileOpened) {
    struct swap_case {
        const char* what;
        bool through_link;                       // target.txt is a link to real/target.txt
        void (*change)(const scratch_dir& dir);  // after the target was opened
        int result;
        const char* left;  // what target.txt then reads
    };
    const swap_case cases[] = {
        {"unchanged", false, [](const scratch_dir&) {}, 0, "new"},
        {"unchanged, through a link", true, [](const scratch_dir&) {}, 0, "new"},
        {"swapped for a link to another file", false,
         [](const scratch_dir& d) {
             ASSERT_EQ(::symlink((d / "victim").c_str(), (d / "staged").c_str()), 0);
             ASSERT_EQ(::rename((d / "staged").c_str(), (d / "target.txt").c_str()), 0);
         },
         replace_not_opened, "secret"},
        {"link pointed at another file", true,
         [](const scratch_dir& d) {
             ASSERT_EQ(::symlink((d / "victim").c_str(), (d / "staged").c_str()), 0);
             ASSERT_EQ(::rename((d / "staged").c_str(), (d / "target.txt").c_str()), 0);
         },
         replace_not_opened, "secret"},
        {"swapped for another file", false,
         [](const scratch_dir& d) {
             write_file(d / "staged", "theirs");
             ASSERT_EQ(::rename((d / "staged").c_str(), (d / "target.txt").c_str()), 0);
         },
         replace_not_opened, "theirs"},
        {"changed in place", false,
         [](const scratch_dir& d) { write_file(d / "target.txt", "rewritten by someone"); },
         replace_not_opened, "rewritten by someone"},
        {"removed", false, [](const scratch_dir& d) { ::unlink((d / "target.txt").c_str()); },
         replace_not_opened, nullptr},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_host_state();  // a directory of an earlier case may come back under its number
        scratch_dir d;
        test::make_dir(d / "real");
        write_file(d / "victim", "secret");
        ::chmod((d / "victim").c_str(), 0600);
        if (c.through_link) {
            write_file(d / "real/target.txt", "old");
            ASSERT_EQ(::symlink("real/target.txt", (d / "target.txt").c_str()), 0);
        } else {
            write_file(d / "target.txt", "old");
        }
        write_file(d / "new.tmp", "new");
        const int source = fs().open(d.dos() + "TARGET.TXT", share_deny_write, 0);
        ASSERT_GE(source, 0);
        file_stamp opened;
        ASSERT_EQ(fs().get_file_stamp(source, opened), 0);
        EXPECT_EQ(fs().close(source), 0);
        c.change(d);
        const int handle = fs().open(d.dos() + "NEW.TMP", write_exclusive, 0);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(fs().replace_file(handle, d.dos() + "NEW.TMP", d.dos() + "TARGET.TXT", &opened),
                  c.result);
        EXPECT_EQ(fs().close(handle), 0);
        EXPECT_FALSE(file_exists(d / "new.tmp"));
        EXPECT_EQ(read_file(d / "victim"), "secret");
        EXPECT_EQ(mode_of(d / "victim"), 0600u);
        if (c.left == nullptr) {
            EXPECT_FALSE(file_exists(d / "target.txt"));
        } else {
            EXPECT_EQ(read_file(d / "target.txt"), c.left);
        }
        if (c.through_link && c.result == 0) {
            struct stat st {};
            ASSERT_EQ(::lstat((d / "target.txt").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(read_file(d / "real/target.txt"), "new");
        }
    }
}

TEST_F(FileEntriesPosix, ReplaceIntoAnotherFileSystemChangesNothing) {
    struct stat tmp {};
    struct stat shm {};
    if (::stat(dir.path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system";
    }
    std::string elsewhere = "/dev/shm/talvoren-replace-" + std::to_string(::getpid());
    write_file(elsewhere, "old");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir / "link.txt").c_str()), 0);
    write_file(dir / "new.tmp", "new");
    ::chmod((dir / "new.tmp").c_str(), 0600);
    int handle = fs().open(dir.dos() + "NEW.TMP", write_exclusive, 0);
    ASSERT_GE(handle, 0);
    EXPECT_NE(fs().replace_file(handle, dir.dos() + "NEW.TMP", dir.dos() + "LINK.TXT", nullptr), 0);
    EXPECT_EQ(fs().close(handle), 0);
    EXPECT_EQ(read_file(elsewhere), "old");
    EXPECT_EQ(read_file(dir / "new.tmp"), "new");
    EXPECT_EQ(mode_of(dir / "new.tmp"), 0600u);
    ::unlink(elsewhere.c_str());
}

// The host's listing by names gives what the search through find_first and
// get_long_path gives, in the same order, and also the entries a search never
// delivers (a FIFO, a broken link); a drive without long names has no listing.
TEST_F(FileEntriesPosix, ListingByNamesAgreesWithTheSearch) {
    write_file(dir / "b.txt", "");
    write_file(dir / "Long Name.txt", "");
    write_file(dir / ".hidden", "");
    test::make_dir(dir / "sub");
    ASSERT_EQ(::symlink("b.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "broken.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    add_test_drive('D', dir.path(), true);

    std::vector<named_entry> fast;
    std::vector<named_entry> by_search;
    ASSERT_EQ(fs().lfn_find_names("D:\\", fast), 0);
    ASSERT_EQ(fs().file_services::lfn_find_names("D:\\", by_search), 0);
    auto text = [](const std::vector<named_entry>& list) {
        std::vector<std::string> out;
        for (const named_entry& e : list)
            out.push_back(e.short_name + "=" + e.long_name);
        return out;
    };
    EXPECT_EQ(text(by_search),
              (std::vector<std::string>{"HIDDEN~1=.hidden", "LONGNA~1.TXT=Long Name.txt",
                                        "B.TXT=b.txt", "LINK.TXT=link.txt", "SUB=sub"}));
    EXPECT_EQ(text(fast),
              (std::vector<std::string>{"HIDDEN~1=.hidden", "LONGNA~1.TXT=Long Name.txt",
                                        "B.TXT=b.txt", "BROKEN.TXT=broken.txt", "FIFO=fifo",
                                        "LINK.TXT=link.txt", "SUB=sub"}));
    add_test_drive('E', dir.path(), false);
    EXPECT_NE(fs().lfn_find_names("E:\\", fast), 0);
    EXPECT_NE(fs().lfn_find_names("D:\\sub\\none\\", fast), 0);
}

// A host name that holds a backslash is outside the DOS view: no path reaches
// it, not by its own name, not by the alias it would have. High bytes that are no
// C1 control character in a name that is not UTF-8 are ordinary.
TEST_F(FileEntriesPosix, HostilePathsFailCleanly) {
    write_file(dir / "a\\b", "unreachable");
    for (const std::string& path : {dir.dos() + "a\\b", dir.dos() + "A_B"}) {
        SCOPED_TRACE(path);
        std::string out;
        find_record record;
        attribute_words words;
        EXPECT_EQ(fs().open(path, read_shared, permit_read), -1);
        EXPECT_EQ(fs().lfn_open(path, read_shared, 0), -1);
        EXPECT_NE(fs().find_first(path, any_entry, record), 0);
        EXPECT_NE(fs().delete_file(path), 0);
        EXPECT_NE(fs().lfn_get_attributes(path, words.attributes), 0);
        EXPECT_NE(fs().rename(path, dir.dos() + "renamed"), 0);
        EXPECT_NE(fs().get_long_path(path, out), 0);
    }
    EXPECT_FALSE(file_exists(dir / "renamed"));
    EXPECT_EQ(read_file(dir / "a\\b"), "unreachable");
    int h = fs().lfn_open(dir.dos() + "\xa0\xff name.txt", create_exclusive, 0);
    EXPECT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_TRUE(file_exists(dir / "\xa0\xff name.txt"));
}

}  // namespace
}  // namespace talvoren

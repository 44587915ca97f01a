// What every implementation of the seam promises, run against the in-memory
// services of the tests and against the host's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "doubles/flag_names.h"
#include "doubles/memory_file_services.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::create_exclusive;
using test::read_shared;
using test::write_file;

// One implementation under test, with an empty directory to work in.
class services_under_test {
public:
    virtual ~services_under_test() = default;
    virtual file_services& services() = 0;
    // The working directory as a DOS path with its final backslash.
    virtual std::string root() const = 0;
};

class in_memory : public services_under_test {
public:
    in_memory() { mem_.make_dir("C:\\WORK"); }
    file_services& services() override { return mem_; }
    std::string root() const override { return "C:\\WORK\\"; }

private:
    test::memory_file_services mem_;
};

class on_host : public services_under_test {
public:
    on_host() { forget_host_state(); }
    ~on_host() override { forget_host_state(); }
    file_services& services() override { return host_file_services(); }
    std::string root() const override { return dir_.dos(); }

private:
    test::scratch_dir dir_;
};

using factory = std::unique_ptr<services_under_test> (*)();

class FileServicesContract : public ::testing::TestWithParam<factory> {
protected:
    void SetUp() override { under_test_ = GetParam()(); }

    file_services& fs() { return under_test_->services(); }
    std::string at(const std::string& name) const { return under_test_->root() + name; }

    // Creates `name` in the working directory holding `bytes`.
    void make(const std::string& name, const std::string& bytes) {
        const int h =
            fs().lfn_open(at(name), open_write | share_deny_all | open_create | open_truncate, 0);
        ASSERT_GE(h, 0) << name;
        ASSERT_TRUE(fs().write_all(h, bytes.data(), bytes.size()));
        ASSERT_EQ(fs().close(h), 0);
    }
    std::string contents(const std::string& name) {
        const int h = fs().lfn_open(at(name), open_read | share_deny_write, 0);
        EXPECT_GE(h, 0) << name;
        if (h < 0) {
            return "<none>";
        }
        std::string text;
        char chunk[7];
        for (long n; (n = fs().read(h, chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(fs().close(h), 0);
        return text;
    }
    std::vector<std::string> search(const std::string& pattern, unsigned mask) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(at(pattern), mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name + ":" + std::to_string(record.attributes));
        }
        // Each host delivers in its own order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<services_under_test> under_test_;
};

TEST_P(FileServicesContract, CreateWriteReadSeek) {
    make("Data File.txt", "0123456789");
    EXPECT_EQ(contents("data file.TXT"), "0123456789");
    const int h = fs().lfn_open(at("Data File.txt"), open_read | share_deny_write, 0);
    ASSERT_GE(h, 0);
    char buffer[4] = {};
    EXPECT_EQ(fs().read_at(h, 6, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(fs().read_at(h, 20, buffer, 4), 0);
    EXPECT_EQ(fs().seek(h, 0, seek_end), 10);
    EXPECT_EQ(fs().seek(h, 2, seek_start), 2);
    EXPECT_EQ(fs().read(h, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    EXPECT_EQ(fs().close(h), 0);

    // Without create nothing new appears; create with truncate empties a file.
    EXPECT_EQ(fs().lfn_open(at("missing.txt"), open_read, 0), -1);
    make("Data File.txt", "");
    EXPECT_EQ(contents("Data File.txt"), "");
}

// An empty file opens for appending; a read of nothing answers 0 and a seek from
// an unknown origin answers -1.
TEST_P(FileServicesContract, AppendEmptyReadNothingAndBadSeeks) {
    make("empty.txt", "");
    int h = fs().lfn_open(at("empty.txt"), open_write | open_append | share_deny_all, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "ab", 2), 2);
    EXPECT_EQ(fs().close(h), 0);
    h = fs().open(at("EMPTY.TXT"), open_write | open_append | share_deny_all | open_binary, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "c", 1), 1);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("empty.txt"), "abc");

    h = fs().lfn_open(at("empty.txt"), open_read | share_deny_write, 0);
    ASSERT_GE(h, 0);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(fs().read(h, buffer, 0), 0);
    EXPECT_EQ(fs().read(h, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");  // the read of nothing moved nothing
    for (int origin : {-1, 3, 100}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(fs().seek(h, 0, origin), -1);
    }
    EXPECT_EQ(fs().seek(h, 0, seek_current), 2);
    EXPECT_EQ(fs().close(h), 0);
}

TEST_P(FileServicesContract, SharingModesHold) {
    make("src.c", "text");
    const int source = fs().open(at("SRC.C"), open_read | share_deny_write | open_binary, 0);
    ASSERT_GE(source, 0);
    // The output can never be created over the open source, and nothing of it is cut.
    EXPECT_EQ(fs().open(at("SRC.C"),
                        open_write | share_deny_all | open_create | open_truncate | open_binary,
                        permit_write),
              -1);
    const int reader = fs().open(at("SRC.C"), open_read | share_deny_none, 0);
    EXPECT_GE(reader, 0);
    EXPECT_EQ(fs().close(reader), 0);
    EXPECT_EQ(fs().close(source), 0);
    EXPECT_EQ(contents("src.c"), "text");
}

TEST_P(FileServicesContract, SearchDeliversShortNamesAndAttributes) {
    make("b.c", "");
    make("a.c", "");
    make("notes.txt", "");
    make("Long Name.c", "");
    ASSERT_EQ(fs().lfn_set_attributes(at("b.c"), attr_read_only), 0);
    const int h = fs().lfn_open(at("Sub.c"), open_write | open_create, 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs().close(h), 0);
    ASSERT_EQ(fs().delete_file(at("SUB.C")), 0);

    // The long name's alias is the host's (a hash of the name under Wine): a valid
    // 8.3 name with the extension's first characters.
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.c"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_TRUE(is_valid_short_name(alias)) << alias;
    EXPECT_EQ(alias.substr(alias.size() - 2), ".C");
    const std::string file = std::to_string(attr_archive);
    const std::string read_only = std::to_string(attr_archive | attr_read_only);
    std::vector<std::string> expected = {"A.C:" + file, "B.C:" + read_only, alias + ":" + file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.C", attr_archive | attr_read_only), expected);
    EXPECT_EQ(search("NOTES.TXT", attr_archive), (std::vector<std::string>{"NOTES.TXT:" + file}));
    EXPECT_TRUE(search("*.XYZ", attr_archive).empty());
}

TEST_P(FileServicesContract, FullPathsAndTheDriveAlone) {
    make("Long Name.txt", "");
    std::string long_path;
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.txt"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_TRUE(is_valid_short_name(alias)) << alias;
    EXPECT_NE(alias, "LONG NAME.TXT");
    ASSERT_EQ(fs().get_long_path(at(alias), long_path), 0);
    EXPECT_EQ(long_path, at("Long Name.txt"));
    EXPECT_NE(fs().get_long_path(at("missing.txt"), long_path), 0);

    // A drive alone names its current directory.
    std::string current;
    ASSERT_EQ(fs().lfn_get_current_dir(3, current), 0);
    ASSERT_EQ(fs().get_long_path("C:", long_path), 0);
    EXPECT_EQ(long_path, "C:\\" + current);
    EXPECT_TRUE(fs().lfn_on_drive("C:\\X"));
    EXPECT_FALSE(fs().lfn_on_drive("Q:\\X"));
    EXPECT_EQ(fs().current_drive(), 2);
    EXPECT_NE(fs().current_directory(17, current), 0);
}

TEST_P(FileServicesContract, RenameDeleteAndReadOnly) {
    make("old.txt", "o");
    make("other.txt", "x");
    EXPECT_NE(fs().rename(at("OLD.TXT"), at("OTHER.TXT")), 0);  // never replaces
    ASSERT_EQ(fs().lfn_rename(at("old.txt"), at("New Name.txt")), 0);
    EXPECT_EQ(contents("New Name.txt"), "o");
    EXPECT_EQ(fs().lfn_open(at("old.txt"), open_read, 0), -1);

    ASSERT_EQ(fs().set_attributes(at("OTHER.TXT"), attr_read_only), 0);
    unsigned attributes = 0;
    ASSERT_EQ(fs().lfn_get_attributes(at("other.txt"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive | attr_read_only);
    EXPECT_EQ(fs().lfn_open(at("other.txt"), open_write, 0), -1);
    EXPECT_NE(fs().delete_file(at("OTHER.TXT")), 0);
    ASSERT_EQ(fs().set_attributes(at("OTHER.TXT"), 0), 0);
    ASSERT_EQ(fs().delete_file(at("OTHER.TXT")), 0);
    EXPECT_EQ(fs().lfn_open(at("other.txt"), open_read, 0), -1);
}

TEST_P(FileServicesContract, TimesCarryOverAndHoldAtTheClose) {
    make("from.txt", "a");
    make("to.txt", "b");
    ASSERT_EQ(fs().lfn_set_write_time(at("from.txt"), {1234567890, 5000}), 0);
    file_time back;
    ASSERT_EQ(fs().lfn_get_write_time(at("from.txt"), back), 0);
    EXPECT_EQ(back.seconds, 1234567890);
    EXPECT_EQ(back.nanoseconds, 5000);

    const int from = fs().open(at("FROM.TXT"), open_read | share_deny_write, 0);
    const int to = fs().open(at("TO.TXT"), open_write | share_deny_all, permit_write);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    file_time time;
    ASSERT_EQ(fs().get_file_time(from, time), 0);
    ASSERT_EQ(fs().set_file_time(to, time), 0);
    EXPECT_EQ(fs().write(to, "more", 4), 4);  // a later write does not move the time
    EXPECT_EQ(fs().close(to), 0);
    EXPECT_EQ(fs().close(from), 0);
    ASSERT_EQ(fs().lfn_get_write_time(at("to.txt"), back), 0);
    EXPECT_EQ(back.seconds, 1234567890);
    EXPECT_EQ(back.nanoseconds, 5000);
}

TEST_P(FileServicesContract, ReplaceTakesTheTargetsName) {
    make("target.txt", "old");
    ASSERT_EQ(fs().set_attributes(at("TARGET.TXT"), attr_read_only), 0);
    const int h = fs().lfn_open(
        at("TALVOREN.$$$"),
        open_write | share_deny_all | open_create | open_truncate | open_temporary, 0);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(fs().write_all(h, "new", 3));
    // The new text takes the target's name while its handle stays open; the file
    // is no longer read-only.
    ASSERT_EQ(fs().replace_file(h, at("TALVOREN.$$$"), at("TARGET.TXT"), nullptr), 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("target.txt"), "new");
    unsigned attributes = 0;
    ASSERT_EQ(fs().lfn_get_attributes(at("target.txt"), attributes), 0);
    EXPECT_EQ(attributes & attr_read_only, 0u);
    EXPECT_EQ(fs().lfn_open(at("TALVOREN.$$$"), open_read, 0), -1);
    const int other = fs().lfn_open(at("other.txt"), open_write | open_create, 0);
    ASSERT_GE(other, 0);
    EXPECT_NE(fs().replace_file(other, at("missing.txt"), at("TARGET.TXT"), nullptr), 0);
    EXPECT_EQ(fs().close(other), 0);
    EXPECT_EQ(contents("target.txt"), "new");
}

// Given the stamp of the file opened as the target, the replace happens only
// while the target is that file, unchanged; a changed one keeps its text and the
// new file goes. Flushing a written file and the directory of a replaced one
// succeeds.
TEST_P(FileServicesContract, ReplaceOnlyWhileTheTargetIsAsOpened) {
    make("target.txt", "old");
    auto stamp_of = [&](file_stamp& stamp) {
        const int h = fs().lfn_open(at("target.txt"), open_read | share_deny_write, 0);
        ASSERT_GE(h, 0);
        file_stamp again;
        ASSERT_EQ(fs().get_file_stamp(h, stamp), 0);
        ASSERT_EQ(fs().get_file_stamp(h, again), 0);
        EXPECT_EQ(stamp, again);
        EXPECT_EQ(stamp.size, static_cast<std::int64_t>(contents("target.txt").size()));
        EXPECT_EQ(fs().close(h), 0);
    };
    auto new_file = [&] {
        const int h = fs().lfn_open(
            at("TALVOREN.$$$"),
            open_write | share_deny_all | open_create | open_truncate | open_temporary, 0);
        EXPECT_GE(h, 0);
        EXPECT_TRUE(fs().write_all(h, "new", 3));
        EXPECT_EQ(fs().flush_file(h), 0);
        return h;
    };
    file_stamp opened;
    stamp_of(opened);
    make("target.txt", "changed by another program");
    int h = new_file();
    EXPECT_EQ(fs().replace_file(h, at("TALVOREN.$$$"), at("TARGET.TXT"), &opened),
              replace_not_opened);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("target.txt"), "changed by another program");
    EXPECT_EQ(fs().lfn_open(at("TALVOREN.$$$"), open_read, 0), -1);

    stamp_of(opened);
    h = new_file();
    ASSERT_EQ(fs().replace_file(h, at("TALVOREN.$$$"), at("TARGET.TXT"), &opened), 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("target.txt"), "new");
    std::size_t failed = 99;
    EXPECT_EQ(fs().flush_directories({at("TARGET.TXT"), at("target.txt")}, failed), 0);
}

// A new directory takes its name as written and is found by the search; nothing
// is made over an entry that exists or below a parent that does not.
TEST_P(FileServicesContract, MakeDirectory) {
    ASSERT_EQ(fs().make_directory(at("New Dir")), 0);
    make("New Dir\\inside.txt", "in");
    EXPECT_EQ(contents("new dir\\INSIDE.TXT"), "in");
    std::string short_path;
    std::string long_path;
    ASSERT_EQ(fs().get_short_path(at("New Dir"), short_path), 0);
    ASSERT_EQ(fs().get_long_path(short_path, long_path), 0);
    EXPECT_EQ(long_path.substr(long_path.rfind('\\') + 1), "New Dir");
    const std::string short_name = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_EQ(search("*.*", attr_directory),
              (std::vector<std::string>{short_name + ":" + std::to_string(attr_directory)}));

    EXPECT_NE(fs().make_directory(at("New Dir")), 0);
    EXPECT_NE(fs().make_directory(at("new dir")), 0);
    EXPECT_NE(fs().make_directory(at("New Dir\\inside.txt")), 0);
    EXPECT_NE(fs().make_directory(at("missing\\below")), 0);
    EXPECT_EQ(contents("New Dir\\inside.txt"), "in");
}

// A held directory reaches the entries below it by their long or short names:
// its subdirectories are found or made, and files in it opened, created, asked
// about and replaced, as the services by path do.
TEST_P(FileServicesContract, HeldDirectories) {
    make("kept.txt", "kept");
    const int root = fs().open_directory(under_test_->root());
    ASSERT_GE(root, 0);
    int sub = -1;
    EXPECT_EQ(fs().open_subdirectory(root, "New Dir", false, sub), 1);
    EXPECT_EQ(fs().open_subdirectory(root, "kept.txt", true, sub), 2);
    ASSERT_EQ(fs().open_subdirectory(root, "New Dir", true, sub), 0);
    int again = -1;
    ASSERT_EQ(fs().open_subdirectory(root, "NEW DIR", false, again), 0);
    EXPECT_EQ(fs().close_directory(again), 0);

    const int flags = open_write | share_deny_all | open_create | open_truncate;
    const int h = fs().open_in(sub, "a file.txt", flags, true);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(fs().write_all(h, "old", 3));
    ASSERT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("New Dir\\a file.txt"), "old");
    unsigned attributes = 0;
    ASSERT_EQ(fs().attributes_in(sub, "A FILE.TXT", attributes), 0);
    EXPECT_EQ(attributes & (attr_directory | attr_link), 0u);
    EXPECT_NE(fs().attributes_in(sub, "missing.txt", attributes), 0);
    ASSERT_EQ(fs().attributes_in(root, "New Dir", attributes), 0);
    EXPECT_NE(attributes & attr_directory, 0u);

    const int temp = fs().open_in(sub, "TALVOREN.$$$", flags | open_temporary, true);
    ASSERT_GE(temp, 0);
    ASSERT_TRUE(fs().write_all(temp, "new", 3));
    ASSERT_EQ(fs().replace_in(temp, sub, "TALVOREN.$$$", "a file.txt", nullptr), 0);
    EXPECT_EQ(fs().close(temp), 0);
    EXPECT_EQ(contents("New Dir\\a file.txt"), "new");
    EXPECT_NE(fs().attributes_in(sub, "TALVOREN.$$$", attributes), 0);
    const int read = fs().open_in(sub, "a file.txt", open_read | share_deny_write, true);
    ASSERT_GE(read, 0);
    EXPECT_EQ(fs().close(read), 0);
    EXPECT_EQ(fs().open_in(sub, "missing.txt", open_read, true), -1);
    const int gone = fs().open_in(sub, "gone.txt", flags, true);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(fs().close(gone), 0);
    EXPECT_EQ(fs().delete_in(sub, "GONE.TXT"), 0);
    EXPECT_NE(fs().attributes_in(sub, "gone.txt", attributes), 0);
    EXPECT_NE(fs().delete_in(sub, "gone.txt"), 0);

    EXPECT_EQ(fs().close_directory(sub), 0);
    EXPECT_EQ(fs().close_directory(root), 0);
    EXPECT_NE(fs().close_directory(root), 0);
    EXPECT_EQ(contents("kept.txt"), "kept");
}

// Where the services tell identities at all, every path to one entry (long or
// short form, through "..") gives the same one, and another entry another.
TEST_P(FileServicesContract, IdentityOfAnEntryByAnyPath) {
    ASSERT_EQ(fs().make_directory(at("A Long Directory")), 0);
    ASSERT_EQ(fs().make_directory(at("other")), 0);
    entry_identity first;
    if (fs().get_identity(at("A Long Directory"), first) != 0) {
        GTEST_SKIP() << "these services tell no identities";
    }
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("A Long Directory"), short_path), 0);
    entry_identity by_short;
    entry_identity by_dots;
    entry_identity other;
    ASSERT_EQ(fs().get_identity(short_path + "\\", by_short), 0);
    ASSERT_EQ(fs().get_identity(at("other\\..\\a long directory"), by_dots), 0);
    ASSERT_EQ(fs().get_identity(at("other"), other), 0);
    EXPECT_EQ(by_short.device, first.device);
    EXPECT_EQ(by_short.index, first.index);
    EXPECT_EQ(by_dots.index, first.index);
    EXPECT_FALSE(other.device == first.device && other.index == first.index);
    EXPECT_NE(fs().get_identity(at("missing"), other), 0);
}

// The entries one name selects are those of the directory's listing that bear
// it as their long or short name (case ignored; "readme." selects README), in
// the listing's order and with its short names.
TEST_P(FileServicesContract, EntriesOneNameSelectsAreTheListings) {
    for (const char* name : {"abc.c", "Long Name.c", "readme", "notes.txt"}) {
        make(name, "");
    }
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.c"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    for (const std::string& name :
         {std::string("ABC.C"), std::string("abc.c"), std::string("long name.C"), alias,
          std::string("README."), std::string("Sub"), std::string("missing.c")}) {
        SCOPED_TRACE(name);
        std::vector<named_entry> all;
        ASSERT_EQ(fs().lfn_find_names(under_test_->root(), all), 0);
        std::vector<std::string> expected;
        for (const named_entry& entry : all) {
            if (name_can_select(name, entry.short_name) || name_can_select(name, entry.long_name)) {
                expected.push_back(entry.short_name + "|" + entry.long_name);
            }
        }
        std::vector<named_entry> selected;
        ASSERT_EQ(fs().lfn_find_named(under_test_->root(), name, selected), 0);
        std::vector<std::string> got;
        for (const named_entry& entry : selected) {
            got.push_back(entry.short_name + "|" + entry.long_name);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.empty(), name == "missing.c");
    }
    // A directory that is not there fails as its listing does.
    std::vector<named_entry> none;
    EXPECT_EQ(fs().lfn_find_named(at("missing\\"), "abc.c", none) != 0,
              fs().lfn_find_names(at("missing\\"), none) != 0);
    EXPECT_TRUE(none.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Implementations, FileServicesContract,
    ::testing::Values(
        +[]() -> std::unique_ptr<services_under_test> { return std::make_unique<in_memory>(); },
        +[]() -> std::unique_ptr<services_under_test> { return std::make_unique<on_host>(); }),
    [](const ::testing::TestParamInfo<factory>& param) {
        return param.index == 0 ? std::string("InMemory") : std::string("Host");
    });

// What both hosts do alike beyond the seam's contract, on the host's own services
// in a scratch directory; each host's folder keeps what is its own.
class HostFileServices : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    test::scratch_dir dir;
};

// The output cannot be created over the open source, and a create with truncate
// cuts nothing it could not open.
TEST_F(HostFileServices, SharingModesGuardTheSource) {
    using test::read_file;
    write_file(dir / "source.c", "keep me");
    int source = fs().open(dir.dos() + "SOURCE.C", read_shared | open_binary, permit_read);
    ASSERT_GE(source, 0);
    // Same file through another name form: the lock is checked before truncation.
    EXPECT_EQ(fs().open(dir.dos() + "source.c", create_exclusive | open_binary, permit_write), -1);
    EXPECT_EQ(fs().lfn_open(dir.dos() + "Source.C", create_exclusive, 0), -1);
    EXPECT_EQ(read_file(dir / "source.c"), "keep me");
    // A second reader that denies writing too is fine.
    int reader = fs().open(dir.dos() + "SOURCE.C", read_shared, permit_read);
    EXPECT_GE(reader, 0);
    EXPECT_EQ(fs().close(reader), 0);
    EXPECT_EQ(fs().close(source), 0);
    {
        test::file_holder other(dir / "source.c");
        EXPECT_EQ(fs().open(dir.dos() + "source.c", create_exclusive | open_binary, permit_write),
                  -1);
    }
    EXPECT_EQ(read_file(dir / "source.c"), "keep me");
    int output = fs().open(dir.dos() + "source.c", create_exclusive | open_binary, permit_write);
    ASSERT_GE(output, 0);
    EXPECT_EQ(fs().open(dir.dos() + "SOURCE.C", read_shared, permit_read), -1);
    EXPECT_EQ(fs().close(output), 0);
    EXPECT_EQ(read_file(dir / "source.c"), "");
}

// Create, truncate, write at a position and append, through either kind of open
// and any form of the name; a handle that was closed serves nothing more.
TEST_F(HostFileServices, OpenFlagsCreateTruncateAndAppend) {
    using test::read_file;
    EXPECT_EQ(fs().lfn_open(dir.dos() + "missing.ini", read_shared, 0), -1);
    for (bool lfn : {false, true}) {
        SCOPED_TRACE(lfn ? "long-name services" : "plain services");
        test::scratch_dir here;
        forget_host_state();  // made behind the layer's back
        int h = fs().lfn_open(here.dos() + "New File.txt", create_exclusive, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(fs().write(h, "hello world", 11), 11);
        EXPECT_EQ(fs().seek(h, 6, seek_start), 6);
        EXPECT_EQ(fs().write(h, "W", 1), 1);
        EXPECT_EQ(fs().seek(h, 0, seek_end), 11);
        EXPECT_EQ(fs().close(h), 0);
        EXPECT_EQ(read_file(here / "New File.txt"), "hello World");

        h = lfn ? fs().lfn_open(here.dos() + "new file.txt", open_write | open_append, 0)
                : fs().open(here.dos() + test::short_name_of(here / "New File.txt"),
                            open_write | open_append, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(fs().write(h, "!", 1), 1);
        EXPECT_EQ(fs().close(h), 0);
        EXPECT_EQ(read_file(here / "New File.txt"), "hello World!");

        h = lfn ? fs().lfn_open(here.dos() + "NEW FILE.TXT", read_shared, 0)
                : fs().open(here.dos() + "new file.TXT", read_shared, permit_read);
        ASSERT_GE(h, 0);
        char buffer[64];
        EXPECT_EQ(fs().read(h, buffer, sizeof buffer), 12);
        EXPECT_EQ(fs().read(h, buffer, sizeof buffer), 0);
        EXPECT_EQ(fs().read_at(h, 6, buffer, 3), 3);
        EXPECT_EQ(std::string(buffer, 3), "Wor");
        EXPECT_EQ(fs().read_at(h, 50, buffer, 3), 0);
        EXPECT_EQ(fs().write(h, "x", 1), -1);
        EXPECT_EQ(fs().close(h), 0);
        EXPECT_EQ(fs().close(h), -1);
        EXPECT_EQ(fs().read(h, buffer, 1), -1);
        // Truncate needs write access; a directory is never a file.
        EXPECT_EQ(fs().lfn_open(here.dos() + "new file.txt", open_read | open_truncate, 0), -1);
        test::make_dir(here / "sub");
        EXPECT_EQ(fs().lfn_open(here.dos() + "sub", read_shared, 0), -1);
        EXPECT_EQ(fs().lfn_open(here.dos() + "sub", create_exclusive, 0), -1);
    }
}

}  // namespace
}  // namespace talvoren

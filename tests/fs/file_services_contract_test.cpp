// What every implementation of the seam promises, run against the in-memory
// services of the tests and against the host's own. What only a host can show
// (its own view of a file, a handle closed or never given out, which the
// in-memory services report as the test's fault, another program's hold, a
// hard link) is checked on the host alone; HostFileServices at the end holds
// what both hosts do alike beyond the seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "doubles/flag_names.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::any_entry;
using test::any_file;
using test::create_exclusive;
using test::permit_read_write;
using test::read_shared;
using test::write_exclusive;
using test::write_file;

// One implementation under test, with an empty directory to work in.
class services_under_test {
public:
    virtual ~services_under_test() = default;
    virtual file_services& services() = 0;
    // The working directory as a DOS path with its final backslash.
    virtual std::string root() const = 0;
    // Whether these are the host's own services, whose files the host shows too.
    virtual bool is_host() const = 0;
    // The host path of the entry `name` of the working directory (host only).
    virtual std::string host_path(const std::string& name) const = 0;
    // Whether a search delivers entries in byte order of their long names.
    virtual bool searches_in_name_order() const = 0;
    // Hides the existing entry `name` (a dot name) from a plain search.
    virtual void hide(const std::string& name) = 0;
    // Makes the existing directory `name` of the working directory the current
    // one, for the life of this object.
    virtual void enter(const std::string& name) = 0;
    // Writes the file `name` (backslashes between components) past the services,
    // as another program would.
    virtual void put(const std::string& name, const std::string& bytes) = 0;
};

class in_memory : public services_under_test {
public:
    in_memory() { mem_.make_dir("C:\\WORK"); }
    file_services& services() override { return mem_; }
    std::string root() const override { return "C:\\WORK\\"; }
    bool is_host() const override { return false; }
    std::string host_path(const std::string&) const override { return ""; }
    bool searches_in_name_order() const override { return true; }
    void hide(const std::string&) override {}  // a dot name is hidden already
    void enter(const std::string& name) override { mem_.set_current_directory(root() + name); }
    void put(const std::string& name, const std::string& bytes) override {
        mem_.write_file(root() + name, bytes);
    }

private:
    test::memory_file_services mem_;
};

class on_host : public services_under_test {
public:
    on_host() { forget_host_state(); }
    ~on_host() override {
        if (!saved_.empty()) {
            std::filesystem::current_path(saved_);
        }
        forget_host_state();
    }
    file_services& services() override { return host_file_services(); }
    std::string root() const override { return dir_.dos(); }
    bool is_host() const override { return true; }
    std::string host_path(const std::string& name) const override { return dir_ / name; }
#ifdef _WIN32
    bool searches_in_name_order() const override { return false; }
#else
    bool searches_in_name_order() const override { return true; }
#endif
    void hide(const std::string& name) override { test::hide_dot_entry(dir_ / name); }
    void enter(const std::string& name) override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::u8path(dir_ / name));
        forget_host_state();
    }
    void put(const std::string& name, const std::string& bytes) override {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        test::write_file(dir_ / relative, bytes);
        forget_host_state();  // made behind the layer's back
    }

private:
    test::scratch_dir dir_;
    std::filesystem::path saved_;
};

using factory = std::unique_ptr<services_under_test> (*)();

class FileServicesContract : public ::testing::TestWithParam<factory> {
protected:
    void SetUp() override { under_test_ = GetParam()(); }

    file_services& fs() { return under_test_->services(); }
    std::string at(const std::string& name) const { return under_test_->root() + name; }
    bool on_host() const { return under_test_->is_host(); }

    // Creates `name` in the working directory holding `bytes`.
    void make(const std::string& name, const std::string& bytes) {
        const int h =
            fs().lfn_open(at(name), open_write | share_deny_all | open_create | open_truncate, 0);
        ASSERT_GE(h, 0) << name;
        ASSERT_TRUE(fs().write_all(h, bytes.data(), bytes.size()));
        ASSERT_EQ(fs().close(h), 0);
    }
    void put(const std::string& name, const std::string& bytes) { under_test_->put(name, bytes); }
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
    // "SHORT:attributes" of every entry `pattern` finds, sorted.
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
    // The short names `pattern` finds, in the order delivered where the services
    // keep byte order of names, sorted elsewhere.
    std::vector<std::string> found(const std::string& pattern, unsigned mask) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(at(pattern), mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name);
        }
        if (!under_test_->searches_in_name_order()) {
            std::sort(names.begin(), names.end());
        }
        return names;
    }
    std::string short_name(const std::string& name) {
        std::string short_path;
        EXPECT_EQ(fs().get_short_path(at(name), short_path), 0) << name;
        return short_path.substr(short_path.rfind('\\') + 1);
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

// A positioned read gives what lies at its offset, fewer bytes at the end and
// none beyond it; a negative offset is no position. Through a wrapper it is the
// wrapper's own seek and read, so that faults injected there reach it.
TEST_P(FileServicesContract, ReadAtReadsFromAnOffset) {
    put("digits.txt", "0123456789");
    const int h = fs().open(at("DIGITS.TXT"), read_shared, permit_read);
    ASSERT_GE(h, 0);
    struct {
        std::int64_t offset;
        long count;
        long got;
        const char* bytes;
    } cases[] = {
        {3, 4, 4, "3456"}, {0, 16, 10, "0123456789"}, {8, 16, 2, "89"}, {10, 4, 0, ""},
        {50, 4, 0, ""},    {-1, 4, -1, ""},
    };
    char buffer[16];
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " count " + std::to_string(c.count));
        ASSERT_EQ(fs().read_at(h, c.offset, buffer, c.count), c.got);
        if (c.got > 0) {
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.got)), c.bytes);
        }
    }
    {
        test::recording_services faults(&fs());
        EXPECT_EQ(faults.read_at(h, 3, buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "3456");
        faults.fail_from_next("read");
        EXPECT_EQ(faults.read_at(h, 3, buffer, 4), -1);
    }
    EXPECT_EQ(fs().close(h), 0);
    if (on_host()) {
        // The in-memory services report a closed handle as the test's fault.
        EXPECT_EQ(fs().read_at(h, 0, buffer, 4), -1);
    }
}

// A directory is never opened as a file, in any access mode.
TEST_P(FileServicesContract, ADirectoryNeverOpensAsAFile) {
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    for (int flags :
         {read_shared, int{open_read_write}, create_exclusive, open_write | open_append}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(fs().open(at("SUB"), flags, permit_read_write), -1);
        EXPECT_EQ(fs().lfn_open(at("sub"), flags, 0), -1);
    }
    EXPECT_EQ(search("*.*", any_entry),
              (std::vector<std::string>{"SUB:" + std::to_string(attr_directory)}));
}

// A long path names each component in its long form, whatever the case or form
// it was asked in; "." and ".." are walked (".x" is a name), doubled backslashes
// count as one, and ".." stops at the root. A path through a file, or to a file
// with a backslash after it, or to nothing, names nothing.
TEST_P(FileServicesContract, LongPathsIgnoreCaseAndWalkDots) {
    ASSERT_EQ(fs().make_directory(at("Sub Dir")), 0);
    ASSERT_EQ(fs().make_directory(at("Sub Dir\\.x")), 0);
    put("Sub Dir\\Data.TXT", "d");
    put("index.html", "x");
    put("Main.c", "x");
    const std::string sub = short_name("Sub Dir");
    const std::string index = short_name("index.html");
    struct {
        std::string dos;
        const char* long_name;  // null: names nothing
    } cases[] = {
        {"Sub Dir\\.x\\..\\Data.TXT", "Sub Dir\\Data.TXT"},
        {"SUB DIR\\DATA.TXT", "Sub Dir\\Data.TXT"},
        {sub + "\\data.txt", "Sub Dir\\Data.TXT"},
        {ascii_lower(sub) + "\\data.txt", "Sub Dir\\Data.TXT"},
        {sub, "Sub Dir"},
        {"Sub Dir\\.\\Data.TXT", "Sub Dir\\Data.TXT"},
        {"Sub Dir\\..\\Sub Dir\\data.txt", "Sub Dir\\Data.TXT"},
        {"sub dir\\\\data.txt", "Sub Dir\\Data.TXT"},
        {index, "index.html"},
        {"INDEX.HTML", "index.html"},
        {"MAIN.C", "Main.c"},
        {"main.c", "Main.c"},
        {"nothing\\data.txt", nullptr},
        {"data.txt", nullptr},
        {"missing.c", nullptr},
        {"Sub Dir\\data.txt\\x", nullptr},
        {"Sub Dir\\data.txt\\", nullptr},
        {"Main.c\\", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        std::string long_path;
        EXPECT_EQ(fs().get_long_path(at(c.dos), long_path) == 0, c.long_name != nullptr);
        if (c.long_name != nullptr) {
            EXPECT_EQ(long_path, at(c.long_name));
        }
    }
    std::string root;
    EXPECT_EQ(fs().get_long_path("C:\\..\\..\\..", root), 0);
    EXPECT_EQ(root, "C:\\");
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

// A rename by either name form takes a new long name and never replaces an
// entry, in whatever case it is written; a directory moves with what it holds.
// Delete takes files only, once. The search follows each change.
TEST_P(FileServicesContract, RenameNeverReplacesAndDeleteTakesFilesOnly) {
    put("old name.txt", "o");
    put("other.txt", "x");
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    put("sub\\inner.txt", "i");
    const std::string file = ":" + std::to_string(attr_archive);
    const std::string directory = ":" + std::to_string(attr_directory);
    EXPECT_NE(fs().rename(at("OTHER.TXT"), at(short_name("old name.txt"))), 0);
    ASSERT_EQ(fs().lfn_rename(at(short_name("old name.txt")), at("New Name.txt")), 0);
    EXPECT_EQ(contents("New Name.txt"), "o");
    EXPECT_EQ(fs().lfn_open(at("old name.txt"), open_read, 0), -1);
    std::vector<std::string> expected = {short_name("New Name.txt") + file, "OTHER.TXT" + file,
                                         "SUB" + directory};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.*", any_entry), expected);

    EXPECT_NE(fs().rename(at("OTHER.TXT"), at("new name.TXT")), 0);
    EXPECT_NE(fs().lfn_rename(at("other.txt"), at("NEW NAME.txt")), 0);
    EXPECT_EQ(contents("New Name.txt"), "o");
    EXPECT_NE(fs().rename(at("missing.txt"), at("x.txt")), 0);
    EXPECT_NE(fs().rename(at("OTHER.TXT"), "Q:\\OTHER.TXT"), 0);
    ASSERT_EQ(fs().rename(at("OTHER.TXT"), at("B.TXT")), 0);
    EXPECT_EQ(contents("b.txt"), "x");
    EXPECT_EQ(fs().delete_file(at("b.txt")), 0);
    EXPECT_EQ(fs().lfn_open(at("b.txt"), open_read, 0), -1);
    EXPECT_NE(fs().delete_file(at("b.txt")), 0);

    EXPECT_EQ(search("SUB\\*.*", any_entry), (std::vector<std::string>{"INNER.TXT" + file}));
    ASSERT_EQ(fs().rename(at("SUB"), at("MOVED")), 0);
    EXPECT_EQ(search("MOVED\\*.*", any_entry), (std::vector<std::string>{"INNER.TXT" + file}));
    EXPECT_EQ(contents("moved\\inner.txt"), "i");
    EXPECT_NE(fs().delete_file(at("MOVED")), 0);
    expected = {short_name("New Name.txt") + file, "MOVED" + directory};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.*", any_entry), expected);
}

// A read-only file refuses every writer and the delete, through either kind of
// open and either setter, and still opens for reading; a file created read-only
// is written through the handle that created it.
TEST_P(FileServicesContract, ReadOnlyRefusesEveryWriter) {
    put("ro.txt", "read only");
    unsigned attributes = 0;
    ASSERT_EQ(fs().lfn_get_attributes(at("RO.TXT"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive);
    ASSERT_EQ(fs().set_attributes(at("ro.txt"), attr_read_only | attr_archive), 0);
    ASSERT_EQ(fs().lfn_get_attributes(at("ro.txt"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive | attr_read_only);
    find_record record;
    ASSERT_EQ(fs().find_first(at("RO.TXT"), any_file, record), 0);
    EXPECT_EQ(record.attributes, attr_archive | attr_read_only);
    for (int flags :
         {int{open_write}, int{open_read_write}, create_exclusive, open_write | open_append}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(fs().open(at("RO.TXT"), flags, permit_write), -1);
        EXPECT_EQ(fs().lfn_open(at("ro.txt"), flags, 0), -1);
    }
    EXPECT_NE(fs().delete_file(at("RO.TXT")), 0);
    EXPECT_EQ(contents("ro.txt"), "read only");
    int h = fs().open(at("RO.TXT"), read_shared, permit_read);
    EXPECT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    if (on_host()) {
        EXPECT_TRUE(test::is_read_only(under_test_->host_path("ro.txt")));
    }

    ASSERT_EQ(fs().set_attributes(at("RO.TXT"), 0), 0);
    ASSERT_EQ(fs().lfn_get_attributes(at("ro.txt"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive);
    if (on_host()) {
        EXPECT_FALSE(test::is_read_only(under_test_->host_path("ro.txt")));
    }
    ASSERT_EQ(fs().lfn_set_attributes(at("ro.txt"), attr_read_only), 0);
    ASSERT_EQ(fs().lfn_get_attributes(at("RO.TXT"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive | attr_read_only);
    ASSERT_EQ(fs().lfn_set_attributes(at("ro.txt"), 0), 0);
    ASSERT_EQ(fs().delete_file(at("RO.TXT")), 0);
    EXPECT_EQ(fs().lfn_open(at("ro.txt"), open_read, 0), -1);
    EXPECT_NE(fs().set_attributes(at("missing.txt"), 0), 0);
    EXPECT_NE(fs().set_attributes("C:\\", 0), 0);

    h = fs().lfn_open(at("new ro.txt"), create_exclusive, attr_read_only);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "abc", 3), 3);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("new ro.txt"), "abc");
    ASSERT_EQ(fs().lfn_get_attributes(at("new ro.txt"), attributes), 0);
    EXPECT_EQ(attributes, attr_archive | attr_read_only);
    if (on_host()) {
        EXPECT_TRUE(test::is_read_only(under_test_->host_path("new ro.txt")));
    }
}

// A write time set by path comes back as set (to 100 ns, what both hosts keep);
// one set through a handle holds at the close, whatever is written after it.
TEST_P(FileServicesContract, TimesCarryOverAndHoldAtTheClose) {
    for (const file_time when : {file_time{1234567890, 5000}, file_time{1234567890, 123456700}}) {
        SCOPED_TRACE(when.nanoseconds);
        put("from.txt", "a");
        put("to.txt", "b");
        ASSERT_EQ(fs().lfn_set_write_time(at("FROM.TXT"), when), 0);
        file_time back;
        ASSERT_EQ(fs().lfn_get_write_time(at("from.txt"), back), 0);
        EXPECT_EQ(back.seconds, when.seconds);
        EXPECT_EQ(back.nanoseconds, when.nanoseconds);
        EXPECT_NE(fs().lfn_set_write_time(at("FROM.TXT"), {1, 1000000000}), 0);
        EXPECT_NE(fs().lfn_set_write_time(at("FROM.TXT"), {1, -1}), 0);

        const int from = fs().open(at("FROM.TXT"), read_shared, permit_read);
        const int to = fs().open(at("TO.TXT"), write_exclusive, permit_write);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        file_time time;
        ASSERT_EQ(fs().get_file_time(from, time), 0);
        ASSERT_EQ(fs().set_file_time(to, time), 0);
        EXPECT_EQ(fs().write(to, "more", 4), 4);  // a later write does not move the time
        EXPECT_EQ(fs().close(to), 0);
        EXPECT_EQ(fs().close(from), 0);
        ASSERT_EQ(fs().lfn_get_write_time(at("TO.TXT"), back), 0);
        EXPECT_EQ(back.seconds, when.seconds);
        EXPECT_EQ(back.nanoseconds, when.nanoseconds);
        EXPECT_EQ(contents("to.txt"), "more");
        if (on_host()) {
            // The host's own view agrees; a closed handle takes no time (the
            // in-memory services report such a call as the test's fault).
            const file_time kept = test::modified_time_of(under_test_->host_path("to.txt"));
            EXPECT_EQ(kept.seconds, when.seconds);
            EXPECT_EQ(kept.nanoseconds, when.nanoseconds);
            EXPECT_NE(fs().set_file_time(to, time), 0);
        }
    }
}

// A pattern is matched field by field as on DOS: eight characters of name and
// three of extension, `*` filling its field, `?` also matching the blank padding
// of a shorter name; a name without wildcards is cut to its fields first.
// Hidden files and directories come only when the mask asks for them, and a
// character that only a host's own wildcards know finds nothing.
TEST_P(FileServicesContract, SearchFillsFieldsTheDosWayAndHonoursTheMask) {
    for (const char* name : {"AXB.TXT", "AXC.TXT", "AB.TXT", "AXB.DOC", "BXB.TXT"}) {
        put(name, "x");
    }
    EXPECT_EQ(found("A*B.TXT", any_file),
              (std::vector<std::string>{"AB.TXT", "AXB.TXT", "AXC.TXT"}));
    find_record record;
    EXPECT_NE(fs().find_first(at("Q*.*"), any_file, record), 0);
    for (const char* name : {"file.txt", "file1.txt", "file12.txt"}) {
        put(name, "x");
    }
    EXPECT_EQ(found("FILE?.TXT", any_file), (std::vector<std::string>{"FILE.TXT", "FILE1.TXT"}));

    put("longfile.tex", "x");
    struct {
        const char* name;
        bool found;
    } single[] = {
        {"LONGFILE.TEX", true},     {"LONGFILENAME.TEXT", true}, {"longfile9.tex", true},
        {"LONGFILE.TEXTURE", true}, {"LONGFIL.TEX", false},      {"LONGFILE.TE", false},
    };
    for (const auto& c : single) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.name, any_file),
                  c.found ? std::vector<std::string>{"LONGFILE.TEX"} : std::vector<std::string>{});
    }

    put(".hidden", "x");
    under_test_->hide(".hidden");
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    const std::size_t files = 9;
    EXPECT_EQ(found("*.*", attr_read_only | attr_archive).size(), files);
    EXPECT_EQ(found("*.*", attr_read_only | attr_hidden | attr_archive).size(), files + 1);
    EXPECT_EQ(found("*.*", attr_read_only | attr_directory | attr_archive).size(), files + 1);
    EXPECT_EQ(found("*.*", any_entry).size(), files + 2);
    const std::string hidden = short_name(".hidden");
    ASSERT_EQ(fs().find_first(at(hidden), any_file, record), 0);
    EXPECT_EQ(record.attributes & attr_hidden, attr_hidden);
    EXPECT_NE(fs().find_first(at(hidden), attr_read_only | attr_archive, record), 0);
    for (const char* pattern : {"<", "A>B", "\"*", "a|b", "x:y"}) {
        EXPECT_NE(fs().find_first(at(pattern), any_entry, record), 0) << pattern;
    }
}

// Paths that name no entry of their own (dots, a drive alone, a trailing
// backslash, a name longer than any host takes), or a name no DOS long name can
// hold: no service acts on them, whatever it is asked to do, and nothing changes.
TEST_P(FileServicesContract, HostilePathsFailCleanly) {
    ASSERT_EQ(fs().make_directory(at("cwd")), 0);
    put("plain.txt", "p");
    put("cwd\\f.txt", "f");
    under_test_->enter("cwd");
    const std::string huge(100000, 'x');
    std::string deep;
    for (int i = 0; i < 20000; ++i) {
        deep += "..\\";
    }
    struct hostile_case {
        std::string path;
        bool names_a_free_name;  // a create there could work: only the other services
        bool names_a_directory;  // the search and the long path may answer
    };
    const hostile_case cases[] = {
        {"", false, true},
        {".", false, true},
        {"..", false, true},
        {"C:", false, true},
        {"C:.", false, true},
        {"C:..", false, true},
        {".\\", false, true},
        {"f.txt\\..", false, true},
        {"\\..", false, true},
        {at("plain.txt\\"), false, false},
        {at("sub/../plain.txt"), false, false},
        {at(std::string("pl\0in.txt", 9)), false, false},
        {at(std::string("n\0.txt", 6)), false, false},
        {at("a\x01.txt"), false, false},
        {at("a\x7f.txt"), false, false},
        {at("a\xc2\x85.txt"), false, false},  // U+0085, a C1 control character
        {at("\x80\xff name.txt"), false, false},
        {at(huge), false, false},
        {at(huge + "\\" + huge), false, false},
        {"C:\\" + deep + huge, false, false},
        {at("sub/x.txt"), false, false},
        {at("x:y:z"), false, false},
        {at("A_B"), true, false},
        {"::", false, false},
        {":", false, false},
        {"5:\\x", false, false},
        {"\xff:\\x", false, false},
        {"Q:\\x", false, false},
    };
    const int temporary = fs().lfn_open(at("TALVOREN.$$$"), create_exclusive | open_temporary, 0);
    ASSERT_GE(temporary, 0);
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        unsigned attributes = 0;
        file_time time{1234567890, 0};
        EXPECT_EQ(fs().open(c.path, read_shared, permit_read), -1);
        EXPECT_EQ(fs().lfn_open(c.path, read_shared, 0), -1);
        if (!c.names_a_free_name) {
            EXPECT_EQ(fs().open(c.path, create_exclusive, permit_write), -1);
            EXPECT_EQ(fs().lfn_open(c.path, create_exclusive, 0), -1);
        }
        EXPECT_NE(fs().delete_file(c.path), 0);
        EXPECT_NE(fs().set_attributes(c.path, attr_read_only), 0);
        EXPECT_NE(fs().lfn_set_attributes(c.path, 0), 0);
        EXPECT_NE(fs().lfn_get_attributes(c.path, attributes), 0);
        EXPECT_NE(fs().lfn_get_write_time(c.path, time), 0);
        EXPECT_NE(fs().lfn_set_write_time(c.path, time), 0);
        EXPECT_NE(fs().rename(c.path, at("renamed")), 0);
        EXPECT_NE(fs().lfn_rename(c.path, at("renamed")), 0);
        EXPECT_NE(fs().replace_file(temporary, c.path, at("plain.txt"), nullptr), 0);
        if (on_host()) {
            // The in-memory services report a handle never given out as the test's fault.
            EXPECT_NE(fs().replace_file(-1, c.path, at("plain.txt"), nullptr), 0);
        }
        if (!c.names_a_directory) {
            std::string out;
            find_record record;
            EXPECT_NE(fs().find_first(c.path, any_entry, record), 0);
            EXPECT_NE(fs().get_long_path(c.path, out), 0);
        }
    }
    EXPECT_EQ(fs().close(temporary), 0);
    ASSERT_EQ(fs().delete_file(at("TALVOREN.$$$")), 0);
    EXPECT_EQ(contents("plain.txt"), "p");
    EXPECT_EQ(contents("cwd\\f.txt"), "f");
    EXPECT_EQ(search("*.*", any_entry),
              (std::vector<std::string>{"CWD:" + std::to_string(attr_directory),
                                        "PLAIN.TXT:" + std::to_string(attr_archive)}));
    if (on_host()) {
        // Not even an entry outside the services' view appeared.
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::u8path(under_test_->host_path("")))) {
            entries.push_back(entry.path().filename().u8string());
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"cwd", "plain.txt"}));
    }
    std::string root;
    EXPECT_EQ(fs().get_short_path("C:\\..\\" + deep, root), 0);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(fs().get_long_path("C:\\\\\\", root), 0);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(fs().get_long_path("C:\\..\\..\\.", root), 0);
    EXPECT_EQ(root, "C:\\");
}

TEST_P(FileServicesContract, ReplaceTakesTheTargetsName) {
    make("target.txt", "old");
    ASSERT_EQ(fs().set_attributes(at("TARGET.TXT"), attr_read_only), 0);
    const int h = fs().lfn_open(
        at("TALVOREN.$$$"),
        open_write | share_deny_all | open_create | open_truncate | open_temporary, 0);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(fs().write_all(h, "new", 3));
    // While the run holds it, no one else opens the temporary file; the name to
    // replace from must be the handle's file, so a file never replaces itself.
    const int temporary = create_exclusive | open_temporary;
    EXPECT_EQ(fs().lfn_open(at("TALVOREN.$$$"), temporary, 0), -1);
    EXPECT_EQ(fs().lfn_open(at("TALVOREN.$$$"), read_shared, 0), -1);
    EXPECT_NE(fs().replace_file(h, at("TARGET.TXT"), at("TARGET.TXT"), nullptr), 0);
    EXPECT_EQ(contents("target.txt"), "old");
    // The new text takes the target's name while its handle stays open, and no
    // one else opens it until the handle closes; the file is no longer read-only.
    ASSERT_EQ(fs().replace_file(h, at("TALVOREN.$$$"), at("TARGET.TXT"), nullptr), 0);
    EXPECT_EQ(fs().lfn_open(at("target.txt"), read_shared, 0), -1);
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

// The temporary file is never written into as found: a read-only file, one
// that is open, one another program holds or (on the hosts) a hard link there is
// refused and left as it is; an unused leftover gives way to a new file.
TEST_P(FileServicesContract, TemporaryFileIsMadeAnew) {
    const int temporary = write_exclusive | open_create | open_truncate | open_temporary;
    const std::string name = at("TALVOREN.$$$");
    if (on_host()) {
        put("victim.txt", "kept\n");
        std::filesystem::create_hard_link(
            std::filesystem::u8path(under_test_->host_path("victim.txt")),
            std::filesystem::u8path(under_test_->host_path("TALVOREN.$$$")));
        forget_host_state();  // made behind the layer's back
        EXPECT_EQ(fs().lfn_open(name, temporary, 0), -1);
        EXPECT_EQ(fs().open(name, temporary | open_binary, permit_write), -1);
        ASSERT_EQ(fs().delete_file(name), 0);
        EXPECT_EQ(contents("victim.txt"), "kept\n");
    }

    put("TALVOREN.$$$", "left over");
    ASSERT_EQ(fs().set_attributes(name, attr_read_only), 0);
    EXPECT_EQ(fs().lfn_open(name, temporary, 0), -1);
    EXPECT_EQ(fs().open(name, temporary | open_binary, permit_write), -1);
    ASSERT_EQ(fs().set_attributes(name, 0), 0);
    const int reader = fs().open(name, open_read | share_deny_none, permit_read);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(fs().lfn_open(name, temporary, 0), -1);
    EXPECT_EQ(fs().close(reader), 0);
    if (on_host()) {
        test::file_holder other(under_test_->host_path("TALVOREN.$$$"));
        EXPECT_EQ(fs().lfn_open(name, temporary, 0), -1);
    }
    EXPECT_EQ(contents("TALVOREN.$$$"), "left over");

    const int h = fs().lfn_open(name, temporary, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "mine", 4), 4);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(contents("TALVOREN.$$$"), "mine");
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

// A test drive maps a letter to a directory, with or without long names:
// without, only the plain services serve it, by short names; with, ".." stops at
// its root. What the working directory is outside it is its root.
TEST_F(HostFileServices, TestDrivesMapALetterToADirectory) {
    write_file(dir / "Long Name.txt", "l");
    write_file(dir / "short.txt", "s");
    test::make_dir(dir / "sub");
    const std::string long_one = test::short_name_of(dir / "Long Name.txt");
    add_test_drive('t', dir.path(), false);
    add_test_drive('U', dir / "sub", true);
    EXPECT_FALSE(fs().lfn_on_drive("T:\\X"));
    EXPECT_TRUE(fs().lfn_on_drive("u:\\X"));
    EXPECT_TRUE(fs().lfn_on_drive("C:\\X"));
    EXPECT_FALSE(fs().lfn_on_drive_number(20));
    std::string out;
    unsigned attributes = 0;
    EXPECT_NE(fs().get_short_path("T:\\SHORT.TXT", out), 0);
    EXPECT_NE(fs().get_long_path("T:\\" + long_one, out), 0);
    EXPECT_NE(fs().lfn_get_current_dir(20, out), 0);
    EXPECT_EQ(fs().lfn_open("T:\\SHORT.TXT", read_shared, 0), -1);
    EXPECT_NE(fs().lfn_rename("T:\\SHORT.TXT", "T:\\OTHER.TXT"), 0);
    EXPECT_NE(fs().lfn_get_attributes("T:\\SHORT.TXT", attributes), 0);
    std::vector<std::string> listed;
    find_record record;
    for (int rc = fs().find_first("T:\\*.*", any_file, record); rc == 0;
         rc = fs().find_next(record)) {
        listed.push_back(record.short_name);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{long_one, "SHORT.TXT"}));

    int h = fs().open("t:\\" + ascii_lower(long_one), read_shared, permit_read);
    EXPECT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(fs().open("T:\\Long Name.txt", read_shared, permit_read), -1);
    EXPECT_EQ(fs().open("T:\\A Long New.txt", create_exclusive | open_binary, permit_write), -1);
    h = fs().open("T:\\NEW.TXT", create_exclusive | open_binary, permit_write);
    EXPECT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_TRUE(test::file_exists(dir / "NEW.TXT"));
    EXPECT_EQ(fs().current_directory(20, out), 0);
    EXPECT_EQ(out, "");  // the working directory lies outside the drive
    EXPECT_NE(fs().current_directory(22, out), 0);

    EXPECT_EQ(fs().get_long_path("U:\\..\\..", out), 0);
    EXPECT_EQ(out, "U:\\");
    h = fs().lfn_open("U:\\..\\made here.txt", create_exclusive, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_TRUE(test::file_exists(dir / "sub/made here.txt"));
    EXPECT_EQ(fs().get_long_path("U:\\MADE HERE.TXT", out), 0);
    EXPECT_EQ(out, "U:\\made here.txt");
    forget_host_state();
    EXPECT_NE(fs().current_directory(20, out), 0);
}

// Drive numbers run from 1 (A) to 26 (Z), 0 being the current drive; numbers
// beyond never wrap onto a letter (35 would be 'c', and so would -221 where a
// character wraps at 256).
TEST_F(HostFileServices, DriveNumbersReachAToZOnly) {
    add_test_drive('z', dir.path(), true);
    add_test_drive('a', dir.path(), true);
    struct {
        int number;
        bool reachable;
    } cases[] = {
        {0, true},   {1, true},   {3, true},   {26, true},
        {27, false}, {35, false}, {-1, false}, {-221, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        std::string out;
        EXPECT_EQ(fs().current_directory(c.number, out) == 0, c.reachable);
        EXPECT_EQ(fs().lfn_get_current_dir(c.number, out) == 0, c.reachable);
        EXPECT_EQ(fs().lfn_on_drive_number(c.number), c.reachable);
    }
    write_file(dir / "on z.txt", "z");
    std::string long_path;
    EXPECT_EQ(fs().get_long_path("z:\\" + test::short_name_of(dir / "on z.txt"), long_path), 0);
    EXPECT_EQ(long_path, "Z:\\on z.txt");
}

}  // namespace
}  // namespace talvoren

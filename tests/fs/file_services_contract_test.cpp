// What every implementation of the file services promises of files and
// handles: reading, writing and seeking, sharing, read-only, times, the
// temporary file, replace, held directories (fixture: contract_fixture.h).
#include "fs/contract_fixture.h"

namespace talvoren {
namespace {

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

TALVOREN_CONTRACT_IMPLEMENTATIONS(FileServicesContract);

}  // namespace
}  // namespace talvoren

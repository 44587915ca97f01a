// What both hosts do alike beyond the file services' contract, on the host's
// own services in a scratch directory: sharing against another program, opens
// of entries made behind the layer's back, test drives. Each host's folder
// keeps what is its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "doubles/flag_names.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::any_file;
using test::create_exclusive;
using test::read_shared;
using test::write_file;

// The host's own services, with a scratch directory and nothing remembered.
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

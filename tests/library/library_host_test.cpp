// The library over the host's files: both open services, the deny-write sharing,
// and failures injected into the host layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/recording_services.h"
#include "fs/test_hooks.h"
#include "library/library.h"
#include "support/test_support.h"
#include "textio/buffered_writer.h"

namespace talvoren {
namespace {

// Reports the library's state as the host tells it, or, from the `change_from`-th
// call on (counted from 1), as if a writer had grown the file or touched it.
class changing_services : public file_services_wrapper {
public:
    changing_services() : file_services_wrapper(&host_file_services()) {}
    int calls = 0;
    int change_from = 1 << 30;
    bool grow = true;  // else only the write time moves

    int get_file_stamp(int handle, file_stamp& stamp) override {
        const int result = file_services_wrapper::get_file_stamp(handle, stamp);
        if (++calls >= change_from) {
            if (grow) {
                ++stamp.size;
            } else {
                ++stamp.modified.seconds;
            }
        }
        return result;
    }
};

class LibraryHost : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    static library open(const std::string& path) {
        library lib;
        test::throw_if_error(open_library(fs(), path, "1", '[', ']', lib));
        return lib;
    }
    // The body as a run copies it; a failed copy ends the run as the scanner ends it.
    static std::string copy(library& lib, const lib_entry& entry) {
        std::vector<char> line(line_buffer_size);
        test::string_sink sink;
        buffered_writer out;
        out.start(sink);
        if (const int failure = copy_section_body(lib, entry, out, "\n", line.data())) {
            test::throw_if_error(copy_error(lib, failure));
        }
        out.flush();
        return sink.bytes;
    }

    test::scratch_dir dir;
    const std::string text = "head\r\n[a:1]\r\n  x  \r\n\r\n[b:2]\r\nskip\r\n[B:1]\r\ny";
};

TEST_F(LibraryHost, LongNameDriveHeldOpenDenyWrite) {
    test::write_file(dir / "My Library.ini", text);
    const std::string path = test::dos_path(dir / "My Library.ini");
    library lib = open(path);
    ASSERT_EQ(lib.section_index.size(), 2u);
    EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");
    EXPECT_EQ(find_section(lib, "b"), &lib.section_index[1]);
    EXPECT_EQ(copy(lib, *find_section(lib, "b")), "y");
    // Nobody may write to the library while the run holds it.
    EXPECT_EQ(fs().lfn_open(path, open_write | share_deny_none, 0), -1);
    EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");
}

// A body copy reads at the body's offset in one positioned read per block and
// never seeks; a body copied before is written from memory.
TEST_F(LibraryHost, BodiesAreReadWithoutSeeking) {
    test::write_file(dir / "lib.ini", text);
    // Counts the calls that move or read the library's handle on the host.
    test::recording_services counting;
    counting.direct_composites = true;
    test::fs_override use(&counting);
    library lib = open(test::dos_path(dir / "lib.ini"));
    ASSERT_EQ(lib.section_index.size(), 2u);
    const int reads = counting.calls("read");
    const int scan_reads = counting.calls("read_at");
    EXPECT_EQ(copy(lib, lib.section_index[1]), "y");
    EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");
    EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");
    EXPECT_EQ(counting.calls("seek"), 0);
    EXPECT_EQ(counting.calls("read"), reads);
    // One read for each body: the last one's is short, which tells that the
    // file ends there; none for the first body's second copy.
    EXPECT_EQ(counting.calls("read_at") - scan_reads, 2);
}

TEST_F(LibraryHost, PlainDriveUsesShortName) {
    test::write_file(dir / "library.text", text);
    const std::string short_name = test::short_name_of(dir / "library.text");
    add_test_drive('D', dir.path(), false);
    library lib = open("D:\\" + short_name);
    ASSERT_EQ(lib.section_index.size(), 2u);
    EXPECT_EQ(copy(lib, lib.section_index[1]), "y");

    // The long name is not known on a drive without long names.
    test::thrown_error e = test::expect_thrown_error([&] { open("D:\\library.text"); });
    EXPECT_EQ(e.code, exit_io_error);
    EXPECT_EQ(e.message, "error opening library file");
}

TEST_F(LibraryHost, InjectedFailures) {
    // Longer than the reader's first block, so that the scan reads a second time.
    std::string long_text = text;
    while (long_text.size() <= static_cast<std::size_t>(default_block_size))
        long_text += "\r\nbody line";
    test::write_file(dir / "lib.ini", long_text);
    const std::string path = test::dos_path(dir / "lib.ini");
    struct injected {
        const char* operation;
        int fail_after;
        int code;
        std::string message;
    };
    const injected cases[] = {
        {"lfn_open", 0, exit_io_error, "error opening library file"},
        {"read", 0, exit_io_error, "error reading from \"" + path + "\""},
        {"read", 1, exit_io_error, "error reading from \"" + path + "\""},
    };
    for (const injected& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " after " + std::to_string(c.fail_after));
        test::recording_services faults;
        faults.fail(c.operation, c.fail_after + 1, test::fault_mode::from_then_on);
        test::fs_override use(&faults);
        test::thrown_error e = test::expect_thrown_error([&] { open(path); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
    }
    // A read that fails while a body is copied.
    test::recording_services faults;
    test::fs_override use(&faults);
    library lib = open(path);
    faults.fail_from_next("read");
    test::thrown_error e = test::expect_thrown_error([&] { copy(lib, lib.section_index[0]); });
    EXPECT_EQ(e.code, exit_io_error);
    EXPECT_EQ(e.message, "error reading from \"" + path + "\"");
}

// A library that another program writes in place while it is open ends the run
// at the first body read after the change (or when the index is done, for a
// change during the scan); a body kept from before the change is still the
// library's and is written from memory.
TEST_F(LibraryHost, ChangedInPlaceWhileOpen) {
    test::write_file(dir / "lib.ini", text);
    const std::string path = test::dos_path(dir / "lib.ini");
    const std::string message = "error reading from \"" + path + "\"";
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grown" : "touched");
        changing_services changing;
        changing.grow = grow;
        test::fs_override use(&changing);
        library lib = open(path);
        const int after_open = changing.calls;
        EXPECT_GE(after_open, 1);
        EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");
        changing.change_from = changing.calls + 1;
        test::thrown_error e = test::expect_thrown_error([&] { copy(lib, lib.section_index[1]); });
        EXPECT_EQ(e.code, exit_io_error);
        EXPECT_EQ(e.message, message);
        EXPECT_EQ(copy(lib, lib.section_index[0]), "  x  \n");

        changing_services during_scan;
        during_scan.grow = grow;
        during_scan.change_from = 2;
        test::fs_override scan_use(&during_scan);
        e = test::expect_thrown_error([&] { open(path); });
        EXPECT_EQ(e.code, exit_io_error);
        EXPECT_EQ(e.message, message);
    }
}

}  // namespace
}  // namespace talvoren

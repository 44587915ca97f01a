// The buffered writer's calls to the file services: how writes are cut into
// calls, short writes carried on, and failures ending the run.
#include "fs/buffered_writer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// Records every write asked of it (where from and how much) and answers with at
// most `most` bytes; never reads the bytes, so a test may hand it a large range
// that was reserved but never touched. A negative `most` fails every write.
class counting_files : public file_services_wrapper {
public:
    counting_files() : file_services_wrapper(nullptr) {}
    struct call {
        const char* from;
        long count;
    };
    std::vector<call> calls;
    long most = 1L << 40;

    long write(int, const char* buffer, long count) override {
        calls.push_back({buffer, count});
        return most < 0 ? -1 : count < most ? count : most;
    }
};

constexpr long gib = 1L << 30;

TEST(buffered_writer_test, a_write_beyond_one_gib_goes_in_chunks) {
    // An address range of 2.5 GiB that is never touched takes no memory.
    const std::size_t size = static_cast<std::size_t>(2 * gib + gib / 2);
    void* range =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) {
        GTEST_SKIP() << "no address range of " << size << " bytes";
    }
    const char* data = static_cast<const char*>(range);
    struct {
        long most;  // bytes the services take per call
        std::vector<long> counts;
    } cases[] = {
        {1L << 40, {gib, gib, gib / 2}},
        {gib / 2, {gib, gib, gib, gib, gib / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.most);
        counting_files files;
        files.most = c.most;
        testing::fs_override use(&files);
        buffered_writer out(7, "BIG.OUT");
        out.write(data, size);
        out.flush();
        ASSERT_EQ(files.calls.size(), c.counts.size());
        std::size_t done = 0;
        for (std::size_t i = 0; i < files.calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(files.calls[i].count, c.counts[i]);
            EXPECT_EQ(files.calls[i].from, data + done);
            done += static_cast<std::size_t>(files.calls[i].count < c.most ? files.calls[i].count
                                                                           : c.most);
        }
        EXPECT_EQ(done, size);
    }
    ::munmap(range, size);
}

TEST(buffered_writer_test, small_writes_are_held_and_failures_end_the_run) {
    counting_files files;
    testing::fs_override use(&files);
    {
        buffered_writer out(7, "F.OUT", 8);
        out.write("abc", 3);
        out.write("defgh", 5);
        EXPECT_TRUE(files.calls.empty());
        out.write("i", 1);  // does not fit: the eight held go first
        out.write("0123456789", 10);
        out.flush();
        ASSERT_EQ(files.calls.size(), 3u);
        EXPECT_EQ(files.calls[0].count, 8);
        EXPECT_EQ(files.calls[1].count, 1);
        EXPECT_EQ(files.calls[2].count, 10);
    }
    files.most = -1;
    buffered_writer failing(7, "F.OUT", 8);
    failing.write("abc", 3);
    testing::fatal_error e = testing::expect_fatal([&] { failing.flush(); });
    EXPECT_EQ(e.code, exit_io_error);
    EXPECT_EQ(e.message, "error writing to \"F.OUT\"");
}

}  // namespace
}  // namespace talvoren

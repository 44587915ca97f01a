// The buffered writer: what it holds and when it hands the bytes to its sink; and
// the services' write_all, which cuts a large write into calls and carries on
// after short ones.
#include "textio/buffered_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// Records every write asked of it (where from and how much) and answers with at
// most `most` bytes; never reads the bytes, so a test may hand it a large range
// that was reserved but never touched. A negative `most` fails every write.
class counting_files : public test::memory_file_services {
public:
    struct call {
        const char* from;
        long count;
    };
    std::vector<call> calls;
    std::int64_t most = std::int64_t{1} << 40;

    long write(int, const char* buffer, long count) override {
        calls.push_back({buffer, count});
        return most < 0 ? -1 : count < most ? count : static_cast<long>(most);
    }
};

// Counts the pieces a writer hands over.
class counting_sink : public byte_sink {
public:
    std::vector<std::size_t> sizes;
    std::string bytes;
    status put(const char* data, std::size_t size) override {
        sizes.push_back(size);
        bytes.append(data, size);
        return std::nullopt;
    }
};

constexpr long gib = 1L << 30;

TEST(WriteAll, AWriteBeyondOneGibGoesInChunks) {
    // An address range of 2.5 GiB that is never touched takes no memory.
    const std::size_t size = std::size_t{5} << 29;  // 2.5 GiB
    const char* data = test::reserve_range(size);
    if (data == nullptr) {
        GTEST_SKIP() << "no address range of " << size << " bytes";
    }
    struct {
        std::int64_t most;  // bytes the services take per call
        std::vector<long> counts;
    } cases[] = {
        {std::int64_t{1} << 40, {gib, gib, gib / 2}},
        {gib / 2, {gib, gib, gib, gib, gib / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.most);
        counting_files files;
        files.most = c.most;
        EXPECT_TRUE(files.write_all(7, data, size));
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
    test::release_range(data, size);
    counting_files failing;
    failing.most = -1;
    EXPECT_FALSE(failing.write_all(7, "abc", 3));
    EXPECT_EQ(failing.calls.size(), 1u);
}

TEST(BufferedWriter, SmallWritesAreHeldWholeBuffersHandedOn) {
    counting_sink sink;
    buffered_writer out(8);
    out.start(sink);
    out.write("abc", 3);
    out.write("defgh", 5);
    EXPECT_TRUE(sink.sizes.empty());
    out.write("i", 1);  // does not fit: the eight held go first
    // The buffer is filled up before it is handed on: the sink gets whole
    // buffers until the last piece.
    out.write("0123456789", 10);
    out.flush();
    out.flush();  // nothing held: nothing handed over
    EXPECT_EQ(sink.sizes, (std::vector<std::size_t>{8, 8, 3}));
    EXPECT_EQ(sink.bytes, "abcdefghi0123456789");

    // The next output starts empty, in the same buffer.
    counting_sink next;
    out.start(next);
    out.write("xy", 2);
    out.flush();
    EXPECT_EQ(next.bytes, "xy");
}

// Pieces of every size, smaller and larger than the buffer, reach the sink in
// order, and every piece but the last covers whole buffers, so that the file is
// written in whole blocks.
TEST(BufferedWriter, PiecesOfAnySizeArriveInOrderInWholeBuffers) {
    std::mt19937 random(7);
    for (std::size_t capacity : {1, 2, 7, 64}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        counting_sink sink;
        buffered_writer out(capacity);
        out.start(sink);
        std::string expected;
        for (int i = 0; i < 300; ++i) {
            std::string piece(random() % (3 * capacity + 2), 'a');
            for (char& c : piece) {
                c = static_cast<char>('a' + random() % 26);
            }
            out.write(piece.data(), piece.size());
            expected += piece;
        }
        out.flush();
        EXPECT_EQ(sink.bytes, expected);
        ASSERT_FALSE(sink.sizes.empty());
        for (std::size_t i = 0; i + 1 < sink.sizes.size(); ++i) {
            ASSERT_EQ(sink.sizes[i] % capacity, 0u) << "piece " << i;
        }
    }
}

}  // namespace
}  // namespace talvoren

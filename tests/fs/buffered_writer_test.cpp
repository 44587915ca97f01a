#include "fs/buffered_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren {
namespace {

// Records every write that reaches the file; a write fails once `fail_at` bytes
// would be passed.
class recording_services : public file_services_wrapper {
public:
    recording_services() : file_services_wrapper(nullptr) {}
    std::string bytes;
    std::vector<long> writes;
    std::size_t fail_at = std::string::npos;

    long write(int, const char* buffer, long count) override {
        if (bytes.size() + static_cast<std::size_t>(count) > fail_at) {
            return -1;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        writes.push_back(count);
        return count;
    }
};

// Pieces of every size, smaller and larger than the buffer, reach the file in
// order, and every write but the last covers whole buffers, so that the file is
// written in whole blocks.
TEST(BufferedWriter, WholeBlocksInOrder) {
    std::mt19937 random(7);
    for (std::size_t capacity : {1, 2, 7, 64}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        recording_services file;
        testing::fs_override use(&file);
        std::string expected;
        {
            buffered_writer out(3, "OUT", capacity);
            for (int i = 0; i < 300; ++i) {
                std::string piece(random() % (3 * capacity + 2), 'a');
                for (char& c : piece) {
                    c = static_cast<char>('a' + random() % 26);
                }
                out.write(piece.data(), piece.size());
                expected += piece;
            }
            out.flush();
        }
        EXPECT_EQ(file.bytes, expected);
        ASSERT_FALSE(file.writes.empty());
        for (std::size_t i = 0; i + 1 < file.writes.size(); ++i) {
            ASSERT_EQ(file.writes[i] % static_cast<long>(capacity), 0) << "write " << i;
        }
    }
}

TEST(BufferedWriter, FailedWriteEndsTheRun) {
    recording_services file;
    testing::fs_override use(&file);
    file.fail_at = 10;
    testing::fatal_error e = testing::expect_fatal([&] {
        buffered_writer out(3, "C:\\OUT\\A.TXT", 4);
        for (const char* piece : {"012", "345", "678", "9ab", "cde"}) {
            out.write(piece, 3);
        }
    });
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.message, "error writing to \"C:\\OUT\\A.TXT\"");
    EXPECT_EQ(file.bytes, "01234567");
}

}  // namespace
}  // namespace talvoren

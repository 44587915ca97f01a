// The reader against a plain model of its rules, on random files whose lines
// cross block boundaries at every size, in memory and through the host's files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "support/test_support.h"
#include "textio/line_reader.h"

namespace talvoren {
namespace {

struct model_line {
    int result;
    std::string text;
    std::int64_t next_offset;
};

// Splits `bytes` as the reader must: convention from the first 1024 bytes, a line
// end followed line at most 1022 characters, a last line without one at most 1023.
std::vector<model_line> model(const std::string& bytes, line_convention& convention) {
    const std::string head = bytes.substr(0, 1024);
    const bool cr = head.find('\r') != std::string::npos;
    const bool lf = head.find('\n') != std::string::npos;
    convention = lf && !cr ? unix_lf : (cr && !lf ? mac_cr : dos_crlf);
    const std::string end = line_end_bytes(convention);
    std::vector<model_line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t found = bytes.find(end, pos);
        if (found == std::string::npos) {
            std::string text = bytes.substr(pos);
            if (text.size() > 1023) {
                lines.push_back({read_too_long, "", 0});
            } else {
                lines.push_back({int(text.size()), text, std::int64_t(bytes.size())});
            }
            break;
        }
        std::string text = bytes.substr(pos, found - pos);
        if (text.size() > 1022) {
            lines.push_back({read_too_long, "", 0});
            break;
        }
        pos = found + end.size();
        lines.push_back({int(text.size()), text, std::int64_t(pos)});
    }
    return lines;
}

// Random text of letters, NULs, CRs and LFs; `line_end_odds` sets how often a line
// end byte comes, so that some lines grow past the limit.
std::string random_text(std::mt19937& random, std::size_t size, int line_end_odds) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const int roll = int(random() % unsigned(line_end_odds));
        if (roll == 0) {
            text += '\r';
        } else if (roll == 1) {
            text += '\n';
        } else if (roll == 2) {
            text += '\0';
        } else {
            text += char('a' + random() % 26);
        }
    }
    return text;
}

void expect_model(int handle, line_reader& reader, const std::string& bytes) {
    line_convention want_convention;
    const std::vector<model_line> want = model(bytes, want_convention);
    ASSERT_EQ(detect_line_end(handle, reader), want_convention);
    std::vector<char> line(line_buffer_size);
    for (std::size_t i = 0; i < want.size(); ++i) {
        const int got = read_line(handle, reader, line.data(), line_buffer_size);
        ASSERT_EQ(got, want[i].result) << "line " << i + 1;
        if (got < 0)
            return;
        ASSERT_EQ(std::string(line.data(), std::size_t(got)), want[i].text) << "line " << i + 1;
        ASSERT_EQ(reader.next_offset, want[i].next_offset) << "line " << i + 1;
    }
    ASSERT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_end_of_file);
    ASSERT_EQ(reader.next_offset, std::int64_t(bytes.size()));
}

TEST(LineReaderModel, RandomFilesAtEveryBlockSize) {
    std::mt19937 random(20240601);
    for (int round = 0; round < 300; ++round) {
        const int odds = round % 3 == 0 ? 8 : (round % 3 == 1 ? 60 : 900);
        const std::string bytes = random_text(random, random() % 4000, odds);
        for (int block : {1, 2, 3, 7, 64, 1024, default_block_size}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block));
            test::memory_file_services mem;
            test::fs_override use(&mem);
            mem.write_file("F", bytes);
            line_reader reader;
            init_reader(reader, block);
            expect_model(fs().open("F", open_read, 0), reader, bytes);
        }
    }
}

TEST(LineReaderModel, LargeHostFile) {
    test::scratch_dir dir;
    std::mt19937 random(7);
    for (int odds : {30, 200}) {
        SCOPED_TRACE("odds " + std::to_string(odds));
        // Several default blocks, so lines cross their boundaries.
        std::string bytes = random_text(random, 5 * default_block_size + 123, odds);
        test::write_file(dir / "big.txt", bytes);
        int handle = fs().open(test::dos_path(dir / "big.txt"), open_read | share_deny_write, 0);
        ASSERT_GE(handle, 0);
        line_reader reader;
        init_reader(reader);
        expect_model(handle, reader, bytes);
        fs().close(handle);
    }
}

}  // namespace
}  // namespace talvoren

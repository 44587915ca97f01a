/*
 * Drives the line reader over small files in memory and checks each line's length, text and
 * following offset. A test installs its file services with fs_override, sets the block size with
 * init_reader, and calls detect_line_end before the first read_line, because the line end found
 * there decides how lines are split. One table of edge cases runs at many block sizes, which must
 * not change a result. The other tests cover reuse, seeking, the number of reads, other limits and
 * failures, using recording_services where calls are counted or made to fail.
 */
#include "textio/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

// What one read_line call must give. After read_too_long neither the text nor the offset is
// compared, so the table leaves them empty and 0.
struct expected_line {
    int result;  // length, or read_too_long (then nothing follows)
    std::string text;
    // Offset in the file just behind the line and its line end: in "ab\r\ncd" it is 4 after "ab"
    // and 6 after "cd".
    std::int64_t next_offset;
};

// One file and all that reading it must give. An empty `lines` means that the first read already
// meets the end of the file.
struct reader_case {
    const char* name;
    std::string bytes;
    // What detect_line_end must answer: LF or CR when the first 1024 bytes hold only that byte, CR
    // LF when they hold both or neither.
    line_convention convention;
    std::vector<expected_line> lines;  // then -1, with next_offset the file's size
};

std::string rep(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}
std::string xs(int count) { return std::string(static_cast<std::size_t>(count), 'x'); }

// 512 lines "a" (the first 1024 bytes), then "b" CR LF, whose CR is text in LF mode.
std::vector<expected_line> lf_lines_then_cr() {
    std::vector<expected_line> lines;
    // Each line takes two bytes, so line i ends at offset 2 * i and the 512th at 1024, just where
    // detection stops looking.
    for (int i = 1; i <= 512; ++i)
        lines.push_back({1, "a", 2 * i});
    // "b\r\n" takes the bytes 1024 to 1026. Detection saw no CR, so the CR counts as text: length
    // 2, next offset 1027.
    lines.push_back({2, "b\r", 1027});
    return lines;
}

std::vector<reader_case> reader_cases() {
    using namespace std::string_literals;
    // With a buffer of 1024, a line followed by its line end may hold 1022 characters, and a last
    // line without one 1023. In CR LF mode a final lone CR is text and counts: 1022 and a CR fit,
    // 1023 and a CR do not. In the split case 500 + 2 + 521 = 1023 bytes come before the second
    // CR, so its LF is the first byte behind the 1024 that detection looks at. Literals holding a
    // NUL need the s suffix, or the string would end there.
    std::vector<reader_case> cases = {
        {"empty file", "", dos_crlf, {}},
        {"no line end", "abc", dos_crlf, {{3, "abc", 3}}},
        {"LF at the end, no empty line behind", "abc\n", unix_lf, {{3, "abc", 4}}},
        {"empty line between", "a\n\nb\n", unix_lf, {{1, "a", 2}, {0, "", 3}, {1, "b", 5}}},
        {"CR only", "a\rb\r", mac_cr, {{1, "a", 2}, {1, "b", 4}}},
        {"both bytes: CR LF, lone LF is text", "a\nb\r\n", dos_crlf, {{3, "a\nb", 5}}},
        {"CR as last byte stays in the line",
         "x\r\nabc\r",
         dos_crlf,
         {{1, "x", 3}, {4, "abc\r", 7}}},
        {"lone CR is text in CR LF mode", "a\rb\r\n", dos_crlf, {{3, "a\rb", 5}}},
        {"lone CR and LF in CR LF mode",
         "a\nb\r\nc\rd\r\n",
         dos_crlf,
         {{3, "a\nb", 5}, {3, "c\rd", 10}}},
        {"CR before CR LF", "\r\r\n", dos_crlf, {{1, "\r", 3}}},
        {"empty CR LF lines", "\r\n\r\n", dos_crlf, {{0, "", 2}, {0, "", 4}}},
        {"lone CR at the end after CR LF", "\r\n\r", dos_crlf, {{0, "", 2}, {1, "\r", 3}}},
        {"offsets", "ab\r\ncd", dos_crlf, {{2, "ab", 4}, {2, "cd", 6}}},
        {"CR LF split at byte 1024",
         rep("a", 500) + "\r\n" + rep("b", 521) + "\r\nend",
         dos_crlf,
         {{500, rep("a", 500), 502}, {521, rep("b", 521), 1025}, {3, "end", 1028}}},
        {"NUL bytes pass through", "a\0b\nc"s, unix_lf, {{3, "a\0b"s, 4}, {1, "c", 5}}},
        {"convention from the first 1024 bytes: LF", rep("a\n", 512) + "b\r\n", unix_lf,
         lf_lines_then_cr()},
        {"convention from the first 1024 bytes: CR",
         rep("a", 1000) + "\r" + rep("b", 22) + "\r\n",
         mac_cr,
         {{1000, rep("a", 1000), 1001}, {22, rep("b", 22), 1024}, {1, "\n", 1025}}},
        // Limits with a limit of 1024.
        {"1022 and LF", xs(1022) + "\n", unix_lf, {{1022, xs(1022), 1023}}},
        {"1023 and LF", xs(1023) + "\n", unix_lf, {{read_too_long, "", 0}}},
        {"1023 at the end", xs(1023), dos_crlf, {{1023, xs(1023), 1023}}},
        {"1024 at the end", xs(1024), dos_crlf, {{read_too_long, "", 0}}},
        {"1022 and CR LF", xs(1022) + "\r\ny", dos_crlf, {{1022, xs(1022), 1024}, {1, "y", 1025}}},
        {"1023 and CR LF",
         "a\r\n" + xs(1023) + "\r\n",
         dos_crlf,
         {{1, "a", 3}, {read_too_long, "", 0}}},
        {"CR LF pair right behind the first 1024 bytes",
         xs(1023) + "\r\n",
         mac_cr,
         {{read_too_long, "", 0}}},
        {"1022 and a final lone CR",
         "a\r\n" + xs(1022) + "\r",
         dos_crlf,
         {{1, "a", 3}, {1023, xs(1022) + "\r", 1026}}},
        {"1023 and a final lone CR",
         "a\r\n" + xs(1023) + "\r",
         dos_crlf,
         {{1, "a", 3}, {read_too_long, "", 0}}},
        {"1022 and CR", xs(1022) + "\r", mac_cr, {{1022, xs(1022), 1023}}},
        {"1023 and CR", xs(1023) + "\r", mac_cr, {{read_too_long, "", 0}}},
        {"too long after good lines",
         "ab\n" + xs(1100) + "\n",
         unix_lf,
         {{2, "ab", 3}, {read_too_long, "", 0}}},
    };
    return cases;
}

// Blocks of 1 to 7 bytes put boundaries inside lines and between CR and LF; 1023 to 1025 lie
// around the 1024 bytes that detection looks at.
const int block_sizes[] = {1, 2, 3, 7, 1023, 1024, 1025, default_block_size};

// Reads lines from the reader's position and checks them against `want` from
// `first` on, then the end of the file.
void expect_lines(memory_file_services& mem, int handle, line_reader& reader, const reader_case& c,
                  std::size_t first) {
    std::vector<char> line(line_buffer_size);
    for (std::size_t i = first; i < c.lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        const expected_line& want = c.lines[i];
        int got = read_line(handle, reader, line.data(), line_buffer_size);
        ASSERT_EQ(got, want.result);
        // Nothing is defined behind a line that is too long, so the check for the end of the file
        // is left out too.
        if (got == read_too_long)
            return;
        // The string is built from the returned length, because a line may hold NUL bytes; the
        // terminating NUL is checked separately.
        EXPECT_EQ(std::string(line.data(), static_cast<std::size_t>(got)), want.text);
        EXPECT_EQ(line[static_cast<std::size_t>(got)], '\0');
        EXPECT_EQ(reader.next_offset, want.next_offset);
    }
    // The size comes from the file named "F", so callers must have stored their bytes under that
    // name.
    const std::int64_t size = static_cast<std::int64_t>(mem.read_file("F").size());
    // The end of the file must be answered again on a second call, with the same offset.
    for (int again = 0; again < 2; ++again) {
        // A planted byte shows that this very call empties the line, not an earlier one.
        line[0] = 'z';
        ASSERT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_end_of_file);
        EXPECT_EQ(line[0], '\0');
        EXPECT_EQ(reader.next_offset, size);
    }
}

TEST(LineReader, EdgeCasesAtEveryBlockSize) {
    for (const reader_case& c : reader_cases()) {
        for (int block : block_sizes) {
            SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(block));
            // Services and reader are made anew for each block size, so no held bytes or offset
            // carry over from the run before.
            memory_file_services mem;
            test::fs_override use(&mem);
            mem.write_file("F", c.bytes);
            int handle = fs().open("F", open_read, 0);
            line_reader reader;
            init_reader(reader, block);
            EXPECT_EQ(detect_line_end(handle, reader), c.convention);
            expect_lines(mem, handle, reader, c, 0);

            // Coming back to any line's offset gives the same lines again.
            for (std::size_t i = 0; i < c.lines.size(); ++i) {
                // A line that is too long has no offset to come back to; it is the last entry of
                // its case.
                if (c.lines[i].result < 0)
                    break;
                SCOPED_TRACE("after seeking behind line " + std::to_string(i + 1));
                // The reader stands at the end of the file or behind a too long line here, so the
                // seek must also undo that state. Behind line i the lines from i + 1 on must
                // follow; behind the last line only the end of the file is left.
                EXPECT_EQ(reader_seek(handle, reader, c.lines[i].next_offset),
                          c.lines[i].next_offset);
                expect_lines(mem, handle, reader, c, i + 1);
            }
        }
    }
}

// One reader may serve several files without a second init_reader: detect_line_end must drop the
// held bytes, the offset and the line end of the file before.
TEST(LineReader, ReusedForAnotherFile) {
    memory_file_services mem;
    test::fs_override use(&mem);
    mem.write_file("A", "one\ntwo\nthree\n");
    mem.write_file("B", "x\r\ny\r\n");
    line_reader reader;
    init_reader(reader);
    std::vector<char> line(line_buffer_size);
    int a = fs().open("A", open_read, 0);
    ASSERT_EQ(detect_line_end(a, reader), unix_lf);
    ASSERT_EQ(read_line(a, reader, line.data(), line_buffer_size), 3);
    ASSERT_GT(reader.held, 0);  // the rest of A is still buffered

    int b = fs().open("B", open_read, 0);
    // If the rest of A were kept, the next line would be "two" instead of "x".
    ASSERT_EQ(detect_line_end(b, reader), dos_crlf);
    EXPECT_EQ(reader.next_offset, 0);
    ASSERT_EQ(read_line(b, reader, line.data(), line_buffer_size), 1);
    EXPECT_STREQ(line.data(), "x");
    ASSERT_EQ(read_line(b, reader, line.data(), line_buffer_size), 1);
    EXPECT_STREQ(line.data(), "y");
    EXPECT_EQ(read_line(b, reader, line.data(), line_buffer_size), read_end_of_file);
    EXPECT_EQ(reader.next_offset, 6);
}

// After reader_seek every refill reads at the reader's own offset, wherever the
// handle's position stands.
TEST(LineReader, SeekReadsAtTheReadersOffset) {
    memory_file_services mem;
    test::fs_override use(&mem);
    mem.write_file("F", "ab\ncd\nef");
    int handle = fs().open("F", open_read, 0);
    line_reader reader;
    // Blocks of 4 make the second line need a refill: from offset 3 the first block is "cd\ne",
    // and the "f" is still to be read.
    init_reader(reader, 4);
    detect_line_end(handle, reader);
    std::vector<char> line(line_buffer_size);
    ASSERT_EQ(reader_seek(handle, reader, 3), 3);
    // A read at the handle's position, now the end of the file, would give nothing instead of
    // "cd".
    ASSERT_EQ(fs().seek(handle, 0, seek_end), 8);
    ASSERT_EQ(read_line(handle, reader, line.data(), line_buffer_size), 2);
    EXPECT_STREQ(line.data(), "cd");
    // A refill from the handle's position would go on with "b\n" and make the line "eb" instead of
    // "ef".
    ASSERT_EQ(fs().seek(handle, 1, seek_start), 1);
    ASSERT_EQ(read_line(handle, reader, line.data(), line_buffer_size), 2);
    EXPECT_STREQ(line.data(), "ef");
    EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_end_of_file);
    EXPECT_EQ(reader.next_offset, 8);
}

// A read that gives fewer bytes than asked has met the end of the file: the end
// is answered without another read, also again and again; a seek reads anew.
TEST(LineReader, ShortReadEndsTheFileWithoutAnotherRead) {
    // Reads: detection's, then the refills. A block of at least 1024 bytes keeps
    // what detection read; 8 bytes in blocks of 4 take a third refill that gives 0.
    const struct {
        int block;
        // Read calls up to the first end of file, detection's included. With blocks of 64 the one
        // refill brings only 8 bytes, which already shows the end, so the total is 2.
        int reads;
    } cases[] = {{4, 4}, {64, 2}, {4096, 1}};
    for (const auto& c : cases) {
        const int block = c.block;
        SCOPED_TRACE("block size " + std::to_string(block));
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        mem.write_file("F", "ab\ncd\nef");
        int handle = fs().open("F", open_read, 0);
        line_reader reader;
        init_reader(reader, block);
        detect_line_end(handle, reader);
        std::vector<char> line(line_buffer_size);
        while (read_line(handle, reader, line.data(), line_buffer_size) >= 0) {
        }
        const int reads = recording.calls("read");
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_end_of_file);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_end_of_file);
        EXPECT_EQ(recording.calls("read"), reads);
        EXPECT_EQ(reader.next_offset, 8);
        // The seek must forget the end that was met and the bytes held. Even with blocks of 4096,
        // where detection had brought the whole file, "cd" costs one new read.
        reader_seek(handle, reader, 3);
        ASSERT_EQ(read_line(handle, reader, line.data(), line_buffer_size), 2);
        EXPECT_STREQ(line.data(), "cd");
        EXPECT_EQ(recording.calls("read"), reads + 1);
    }
}

// Limits other than the line buffer's hold whatever the block size.
TEST(LineReader, LimitIsIndependentOfBlockSize) {
    for (int block : {1, 4, 5, 64}) {
        SCOPED_TRACE("block size " + std::to_string(block));
        memory_file_services mem;
        test::fs_override use(&mem);
        mem.write_file("F", "abc\nabcd\nabcde");
        int handle = fs().open("F", open_read, 0);
        line_reader reader;
        init_reader(reader, block);
        detect_line_end(handle, reader);
        // The limit counts the terminating NUL: of 5 bytes, a line with its line end may use 3 for
        // text, and a last line without one 4.
        char line[5];
        EXPECT_EQ(read_line(handle, reader, line, 5), 3);
        EXPECT_EQ(read_line(handle, reader, line, 5), read_too_long);
        // The lines start at 0, 4 and 9. From 9 the last line is "abcde", five characters and too
        // long; from 10 it is "bcde", which just fits.
        reader_seek(handle, reader, 9);
        EXPECT_EQ(read_line(handle, reader, line, 5), read_too_long);
        reader_seek(handle, reader, 10);
        EXPECT_EQ(read_line(handle, reader, line, 5), 4);
        EXPECT_STREQ(line, "bcde");
    }
}

TEST(LineReader, Failures) {
    std::vector<char> line(line_buffer_size);
    {
        SCOPED_TRACE("a read fails in the middle of the file");
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        mem.write_file("F", "ab\ncd\nef\n");
        int handle = fs().open("F", open_read, 0);
        line_reader reader;
        init_reader(reader, 4);
        detect_line_end(handle, reader);
        // The count includes the reads already made, so + 2 lets one refill through. It brings
        // "ab\nc", enough for the first line; the second needs another refill, which fails
        // although its "c" is already held.
        recording.fail("read", recording.calls("read") + 2, test::fault_mode::from_then_on);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), 2);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_failed);
    }
    {
        SCOPED_TRACE("the read of detect_line_end fails");
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        mem.write_file("F", "ab\n");
        int handle = fs().open("F", open_read, 0);
        line_reader reader;
        init_reader(reader);
        recording.fail("read", 1, test::fault_mode::from_then_on);
        // Detection has no error result: it answers CR LF, as for a file without line ends, and
        // leaves the failure to the next read_line.
        EXPECT_EQ(detect_line_end(handle, reader), dos_crlf);
        recording.stop_failing("read");  // even when the next read would work
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_failed);
    }
    {
        SCOPED_TRACE("a seek fails");
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        mem.write_file("F", "ab\ncd\n");
        int handle = fs().open("F", open_read, 0);
        line_reader reader;
        init_reader(reader);
        detect_line_end(handle, reader);
        recording.fail("seek", 1, test::fault_mode::from_then_on);
        // The reader keeps the offset itself; the positioned read behind it seeks
        // here and fails.
        EXPECT_EQ(reader_seek(handle, reader, 3), 3);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_failed);
        // A negative offset is refused with -1, and the reader then gives read_failed instead of a
        // line.
        EXPECT_EQ(reader_seek(handle, reader, -1), -1);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), read_failed);
        recording.stop_failing("seek");
        // A failure lasts only until a seek that works; after it the reader goes on normally.
        EXPECT_EQ(reader_seek(handle, reader, 3), 3);
        EXPECT_EQ(read_line(handle, reader, line.data(), line_buffer_size), 2);
        EXPECT_STREQ(line.data(), "cd");
    }
}

TEST(LineReader, ResultsThroughCheckRead) {
    std::vector<char> line(line_buffer_size);
    memory_file_services mem;
    test::recording_services recording(&mem);
    test::fs_override use(&recording);
    // The file is one character over the limit for a line followed by LF, so the first read_line
    // gives read_too_long.
    mem.write_file("F", xs(1023) + "\n");
    int handle = fs().open("F", open_read, 0);
    line_reader reader;
    init_reader(reader);
    detect_line_end(handle, reader);
    test::thrown_error e = test::expect_thrown_error([&] {
        test::throw_if_error(
            read_error(read_line(handle, reader, line.data(), line_buffer_size), "C:\\SRC\\A%s.C"));
    });
    EXPECT_EQ(e.code, exit_string_too_long);
    EXPECT_EQ(e.message, "string too long in \"C:\\SRC\\A%s.C\"");

    recording.fail("read", 1, test::fault_mode::from_then_on);
    // Going back to the start drops the held bytes, so the next read_line has to read the file and
    // meets the failure set up above.
    reader_seek(handle, reader, 0);
    e = test::expect_thrown_error([&] {
        test::throw_if_error(
            read_error(read_line(handle, reader, line.data(), line_buffer_size), "C:\\SRC\\A.C"));
    });
    EXPECT_EQ(e.code, exit_io_error);
    EXPECT_EQ(e.message, "error reading from \"C:\\SRC\\A.C\"");
}

// The models in the block and random tests split their text with these strings, so they are pinned
// to literal bytes here.
TEST(LineReader, LineEndBytes) {
    EXPECT_STREQ(line_end_bytes(dos_crlf), "\r\n");
    EXPECT_STREQ(line_end_bytes(unix_lf), "\n");
    EXPECT_STREQ(line_end_bytes(mac_cr), "\r");
}

}  // namespace
}  // namespace talvoren

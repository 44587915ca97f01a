// The line reader against the reference splitter: any block size and line
// limit, jumps back to offsets it returned, and reads that fail part-way, which
// must answer -3 and never look like a line or the end of the file.
#include <cstdint>
#include <vector>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "textio/line_reader.h"

using namespace talvoren;
using namespace talvoren::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_source in(data, size);
    const int block_size = 1 + in.byte() * 9 + in.byte() % 9;  // 1 to 2303
    const std::int32_t limit = 1 + (in.byte() % 5 == 0 ? in.byte() % 64 : line_buffer_size - 1);
    const std::uint8_t fail_after = in.byte();
    const std::string jumps = in.until('\0');  // one byte per read: a jump or not
    const std::string bytes = in.rest();

    memory_file_services memory;
    const int handle = open_text(memory, "C:\\TEXT.TXT", bytes);
    // From read fail_after - 199 on, every read fails.
    recording_services files(&memory);
    if (fail_after >= 200)
        files.fail("read", fail_after - 199, test::fault_mode::from_then_on);
    fs_override use(&files);

    line_reader reader;
    init_reader(reader, block_size);
    const int convention = reference_convention(bytes);
    const int detected = detect_line_end(handle, reader);
    std::vector<char> out(static_cast<std::size_t>(limit) + 1);
    if (files.failures("read") > 0) {
        check(read_line(handle, reader, out.data(), limit) == read_failed,
              "a failed detection read did not give -3");
        return 0;
    }
    check(detected == convention, "convention differs");
    const std::vector<reference_line> lines = reference_lines(bytes, convention, limit);
    std::size_t next = 0;  // index of the line the next read must give
    for (std::size_t step = 0; step < jumps.size() + lines.size() + 2; ++step) {
        const std::uint8_t jump = step < jumps.size() ? static_cast<std::uint8_t>(jumps[step]) : 0;
        if (jump >= 0x80 && next > 0) {
            // Back to the start of a line already read (0 is the file's start).
            const std::size_t to = jump % (next + 1);
            const std::int64_t offset = to == 0 ? 0 : lines[to - 1].next_offset;
            check(reader_seek(handle, reader, offset) == offset, "seek refused");
            next = to;
        }
        const int failed_before = files.failures("read");
        const int got = read_line(handle, reader, out.data(), limit);
        if (files.failures("read") != failed_before) {
            check(got == read_failed, "a failed read gave a result other than -3");
            return 0;
        }
        check(got != read_failed, "-3 without a failed read");
        if (next == lines.size()) {
            check(got == read_end_of_file, "no end of file behind the last line");
            check(reader.next_offset == static_cast<std::int64_t>(bytes.size()),
                  "next_offset at the end is not the file size");
            continue;
        }
        const reference_line& want = lines[next];
        check(got == want.result, "result differs from the reference");
        if (got == read_too_long)
            return 0;
        check(std::string(out.data(), static_cast<std::size_t>(got)) == want.text,
              "line text differs");
        check(out[static_cast<std::size_t>(got)] == '\0', "line not terminated");
        check(reader.next_offset == want.next_offset, "next_offset differs");
        ++next;
    }
    return 0;
}

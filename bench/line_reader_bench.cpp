// Reads a large generated file of each line-end convention line by line through
// read_line and, beside it, block by block through plain reads of the same size,
// and prints lines/s and MB/s of both.
//
// Use: line_reader_bench [megabytes per file, default 200] [directory, default $TMPDIR or /tmp]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fs/file_services.h"
#include "textio/line_reader.h"

namespace {

using namespace talvoren;

std::string dos_path(const std::string& host_path) {
    std::string dos = "C:";
    for (char c : host_path)
        dos += (c == '/') ? '\\' : c;
    return dos;
}

// Lines of 0 to 99 characters (about 50 on average), from a fixed pseudo-random
// sequence, so every run reads the same bytes.
std::int64_t generate(const std::string& path, std::int64_t bytes, const std::string& line_end,
                      std::int64_t& lines) {
    // trunc replaces a file of the same name that an earlier run left behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The seed is set anew on each call, so the files of all conventions share one sequence of
    // line lengths and differ in their line ends.
    std::uint32_t state = 12345;
    std::string chunk;
    std::int64_t written = 0;
    lines = 0;
    // Whole chunks of at least 1 MiB are written, each ending with a complete line, so the file
    // can come out somewhat larger than bytes. The true size is returned for the MB/s figures.
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            state = state * 1103515245u + 12345u;
            // Taken from the high bits, because the low bits of such a generator repeat after a
            // short period. A length of 0 gives an empty line.
            const std::size_t length = (state >> 16) % 100;
            for (std::size_t i = 0; i < length; ++i) {
                // Only letters a to z, so a line never holds a line-end character and the count in
                // lines stays exact.
                chunk += static_cast<char>('a' + (i * 7 + length) % 26);
            }
            chunk += line_end;
            ++lines;
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += static_cast<std::int64_t>(chunk.size());
    }
    // A stream's failure state persists, so one test here catches a failed open as well as a write
    // that failed in the loop.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return written;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int open_or_exit(const std::string& dos) {
    const int handle = fs().open(dos, open_read | share_deny_write, 0);
    if (handle < 0) {
        std::fprintf(stderr, "cannot open %s\n", dos.c_str());
        std::exit(1);
    }
    return handle;
}

// Plain reads of the reader's block size; the sum keeps the loop honest.
double time_plain(const std::string& dos, std::uint64_t& sum) {
    // Allocated before the clock starts, as is the open, so only the reads are timed.
    std::vector<char> block(default_block_size);
    const int handle = open_or_exit(dos);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const long got = fs().read(handle, block.data(), default_block_size);
        if (got <= 0)
            break;
        // got is above 0 here, so got - 1 is the index of the last byte read.
        sum += static_cast<unsigned char>(block[static_cast<std::size_t>(got - 1)]);
    }
    const double elapsed = seconds_since(start);
    fs().close(handle);
    return elapsed;
}

double time_lines(const std::string& dos, std::int64_t& lines, std::uint64_t& sum) {
    line_reader reader;
    init_reader(reader);
    std::vector<char> line(line_buffer_size);
    const int handle = open_or_exit(dos);
    const auto start = std::chrono::steady_clock::now();
    // Runs before the first read_line, on the same handle and reader, and inside the timed
    // stretch, so detection is part of the line-by-line cost.
    detect_line_end(handle, reader);
    lines = 0;
    for (;;) {
        const int n = read_line(handle, reader, line.data(), line_buffer_size);
        // A result of 0 still counts as a line. -1 ends the loop normally, while any other
        // negative value stops the program, so that a broken run yields no figures.
        if (n < 0) {
            if (n != -1) {
                std::fprintf(stderr, "read_line failed with %d\n", n);
                std::exit(1);
            }
            break;
        }
        sum += static_cast<unsigned>(n);
        ++lines;
    }
    const double elapsed = seconds_since(start);
    fs().close(handle);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const char* tmp = std::getenv("TMPDIR");
    // The second argument wins over TMPDIR, and an empty TMPDIR counts as unset.
    const std::string dir = argc > 2 ? argv[2] : (tmp != nullptr && *tmp ? tmp : "/tmp");
    struct convention {
        const char* name;
        const char* file;
        const char* line_end;
    };
    const convention conventions[] = {
        {"CR LF", "crlf", "\r\n"}, {"LF", "lf", "\n"}, {"CR", "cr", "\r"}};
    std::printf("%-6s %8s %10s %12s %9s %10s %7s\n", "ends", "MB", "lines", "lines/s", "MB/s",
                "read MB/s", "ratio");
    // Runs through all files and rounds. Its remainder is printed at the end, which keeps the
    // compiler from dropping the work that feeds it.
    std::uint64_t sum = 0;
    for (const convention& c : conventions) {
        const std::string path = dir + "/talvoren-bench-" + c.file + ".txt";
        std::int64_t generated_lines = 0;
        // The shift makes these binary megabytes: 200 becomes 209715200 bytes. The division by 1
        // << 20 below matches it.
        const std::int64_t bytes = generate(path, megabytes << 20, c.line_end, generated_lines);
        const std::string dos = dos_path(path);
        // Larger than any real time, so the first round replaces it.
        double best_plain = 1e30;
        double best_lines = 1e30;
        std::int64_t lines = 0;
        for (int round = 0; round < 3; ++round) {
            best_plain = std::min(best_plain, time_plain(dos, sum));
            best_lines = std::min(best_lines, time_lines(dos, lines, sum));
        }
        // Removed before the counts are compared, so a mismatch leaves no file behind either.
        std::remove(path.c_str());
        // Checks the last round's count against the generator's; a CR LF taken for two line ends,
        // for example, would show here.
        if (lines != generated_lines) {
            std::fprintf(stderr, "%s: read %lld lines, wrote %lld\n", c.name,
                         static_cast<long long>(lines), static_cast<long long>(generated_lines));
            return 1;
        }
        const double mb = static_cast<double>(bytes) / (1 << 20);
        // The ratio divides times, not speeds: 0.30 s by lines against 0.10 s plain prints 3.00.
        std::printf("%-6s %8.1f %10lld %12.0f %9.0f %10.0f %7.2f\n", c.name, mb,
                    static_cast<long long>(lines), static_cast<double>(lines) / best_lines,
                    mb / best_lines, mb / best_plain, best_lines / best_plain);
    }
    std::printf("(best of 3; ratio = line-by-line time / plain read time; checksum %llu)\n",
                static_cast<unsigned long long>(sum % 1000));
    return 0;
}

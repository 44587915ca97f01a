/*
 * Gives the fuzz targets a simple model of line splitting to hold the real reader against, and the
 * abort that reports a difference. A target cuts its input with byte_source, whose position only
 * moves forward, so the order of the calls decides which bytes become which value. The text then
 * goes through reference_convention, whose answer reference_lines needs to know where lines end.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "textio/line_reader.h"

namespace talvoren::fuzz {

int open_text(memory_file_services& files, const std::string& path, const std::string& bytes) {
    files.write_file(path, bytes);
    return files.open(path, open_read_write, 0);
}

void prepare_process() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        fail("cannot send standard output to /dev/null");
    }
}

int reference_convention(const std::string& bytes) {
    const std::string head = bytes.substr(0, detect_size);
    // Both bytes present or both absent falls through to dos_crlf, so an empty text counts as
    // dos_crlf too.
    const bool cr = head.find('\r') != std::string::npos;
    const bool lf = head.find('\n') != std::string::npos;
    if (lf && !cr)
        return unix_lf;
    if (cr && !lf)
        return mac_cr;
    return dos_crlf;
}

std::vector<reference_line> reference_lines(const std::string& bytes, int convention,
                                            std::int32_t limit) {
    const std::string end = line_end_bytes(static_cast<line_convention>(convention));
    std::vector<reference_line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t found = bytes.find(end, pos);
        const bool last = found == std::string::npos;
        std::string text = bytes.substr(pos, last ? std::string::npos : found - pos);
        // Signed on purpose: with limit 1 a line with an end may hold -1 characters, so even an
        // empty one is too long.
        const std::int64_t most = last ? std::int64_t(limit) - 1 : std::int64_t(limit) - 2;
        if (static_cast<std::int64_t>(text.size()) > most) {
            lines.push_back({read_too_long, "", 0});
            break;
        }
        pos = last ? bytes.size() : found + end.size();
        const int length = static_cast<int>(text.size());
        lines.push_back({length, std::move(text), static_cast<std::int64_t>(pos)});
    }
    return lines;
}

std::uint8_t byte_source::byte() { return pos_ < size_ ? data_[pos_++] : 0; }

std::string byte_source::until(char separator) {
    std::string text;
    while (pos_ < size_) {
        const char c = static_cast<char>(data_[pos_++]);
        if (c == separator)
            break;
        text += c;
    }
    return text;
}

std::string byte_source::rest() {
    std::string text(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return text;
}

void fail(const char* what) {
    // Standard output may already go to /dev/null, so the message needs standard error; the abort
    // is what the fuzzer records as a crash.
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace talvoren::fuzz

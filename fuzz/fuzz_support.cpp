#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "textio/line_reader.h"

namespace talvoren::fuzz {

int memory_services::open_existing(const std::string& path, int flags) {
    auto it = files.find(path);
    if (it == files.end()) {
        if ((flags & open_create) == 0)
            return -1;
        it = files.emplace(path, std::string()).first;
    }
    if ((flags & open_truncate) != 0)
        it->second.clear();
    handles_[next_handle_] = open_file{path, 0};
    return next_handle_++;
}

int memory_services::open_path(const std::string& path) {
    return open_existing(path, open_read_write | open_create);
}

const std::string& memory_services::bytes(int handle) const {
    return files.at(handles_.at(handle).path);
}

int memory_services::open(const std::string& path, int flags, int) {
    return open_existing(path, flags);
}

int memory_services::lfn_open(const std::string& path, int flags, unsigned) {
    return open_existing(path, flags);
}

long memory_services::read(int handle, char* buffer, long count) {
    ++reads;
    auto it = handles_.find(handle);
    if (it == handles_.end() || count < 0)
        return -1;
    if (fail_reads_after >= 0 && reads > fail_reads_after) {
        ++failed_reads;
        return -1;
    }
    const std::string& text = files[it->second.path];
    std::int64_t n = static_cast<std::int64_t>(text.size()) - it->second.position;
    if (n < 0)
        n = 0;
    if (n > count)
        n = count;
    if (n > 0) {
        std::memcpy(buffer, text.data() + it->second.position, static_cast<std::size_t>(n));
    }
    it->second.position += n;
    return static_cast<long>(n);
}

long memory_services::write(int handle, const char* buffer, long count) {
    auto it = handles_.find(handle);
    if (it == handles_.end() || count < 0)
        return -1;
    std::string& text = files[it->second.path];
    const std::size_t at = static_cast<std::size_t>(it->second.position);
    if (text.size() < at)
        text.resize(at);
    text.replace(at, static_cast<std::size_t>(count), buffer, static_cast<std::size_t>(count));
    it->second.position += count;
    return count;
}

std::int64_t memory_services::seek(int handle, std::int64_t offset, int origin) {
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return -1;
    std::int64_t base = 0;
    if (origin == seek_current)
        base = it->second.position;
    if (origin == seek_end)
        base = static_cast<std::int64_t>(files[it->second.path].size());
    if (offset < -base)
        return -1;
    it->second.position = base + offset;
    return it->second.position;
}

int memory_services::close(int handle) { return handles_.erase(handle) == 1 ? 0 : -1; }

namespace {
[[noreturn]] void throw_fatal(int code, const std::string& message) {
    throw fatal_called{code, message};
}
}  // namespace

void prepare_process() {
    set_fatal_hook(throw_fatal);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        fail("cannot send standard output to /dev/null");
    }
}

int reference_convention(const std::string& bytes) {
    const std::string head = bytes.substr(0, detect_size);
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
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace talvoren::fuzz

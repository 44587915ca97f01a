// Buffered output to a file_services handle. Every write to the file is checked:
// a failed or short write ends the run with code 2 and
// "error writing to \"name\"", `name` being the output's name for messages.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace talvoren {

class buffered_writer {
public:
    buffered_writer(int handle, std::string name, std::size_t capacity = 64 * 1024);
    buffered_writer(const buffered_writer&) = delete;
    buffered_writer& operator=(const buffered_writer&) = delete;

    // Appends bytes; flushes to the file when the buffer fills.
    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Writes everything held to the file.
    void flush();
    int handle() const { return handle_; }
    const std::string& name() const { return name_; }

private:
    void write_through(const char* data, std::size_t size);

    int handle_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;  // not zeroed: only what was written is read
    std::size_t capacity_;
    std::size_t used_ = 0;
};

}  // namespace talvoren

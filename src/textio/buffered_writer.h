// Buffered output: what the scanner and the library write goes through one
// buffer into a byte_sink, which decides where the bytes end up (a file, memory,
// a comparison with what is there).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/run_error.h"

namespace talvoren {

// Where a writer's bytes go. A sink takes every byte it is given or returns the
// error: only it knows what the bytes were for and how to name the failure.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    // Takes `size` bytes (at least 1).
    virtual status put(const char* data, std::size_t size) = 0;
};

class buffered_writer {
public:
    explicit buffered_writer(std::size_t capacity = 256 * 1024);
    buffered_writer(const buffered_writer&) = delete;
    buffered_writer& operator=(const buffered_writer&) = delete;

    // Directs the following writes to `sink`; what is held must have been flushed.
    // Clears the error of an earlier sink.
    void start(byte_sink& sink);
    // Appends bytes; hands the buffer to the sink when it fills.
    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Hands everything held to the sink.
    void flush();
    // The sink's first error; from it on, nothing more reaches the sink.
    const status& error() const { return error_; }

private:
    // Hands bytes to the sink unless it failed before.
    void hand_on(const char* data, std::size_t size);

    byte_sink* sink_ = nullptr;
    status error_;
    std::unique_ptr<char[]> buffer_;  // not zeroed: only what was written is read
    std::size_t capacity_;
    std::size_t used_ = 0;
};

}  // namespace talvoren

#include "textio/buffered_writer.h"

#include <cstring>

#include "base/fatal.h"
#include "fs/file_services.h"

namespace talvoren {

buffered_writer::buffered_writer(int handle, std::string name, std::size_t capacity)
    : handle_(handle),
      name_(std::move(name)),
      buffer_(new char[capacity == 0 ? 1 : capacity]),
      capacity_(capacity == 0 ? 1 : capacity) {}

void buffered_writer::write(const char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (size >= capacity_) {
        // Large pieces go straight to the file after what is held.
        flush();
        write_through(data, size);
        return;
    }
    if (used_ + size > capacity_) {
        flush();
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

void buffered_writer::flush() {
    if (used_ > 0) {
        std::size_t held = used_;
        used_ = 0;
        write_through(buffer_.get(), held);
    }
}

void buffered_writer::write_through(const char* data, std::size_t size) {
    // One call may write less than asked; go on until all is written or it fails.
    while (size > 0) {
        long chunk = size > (1u << 30) ? (1L << 30) : static_cast<long>(size);
        long written = fs().write(handle_, data, chunk);
        if (written <= 0) {
            fatal(exit_io_error, "error writing to \"%s\"", name_.c_str());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace talvoren

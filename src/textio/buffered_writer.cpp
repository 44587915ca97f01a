#include "textio/buffered_writer.h"

#include <cstring>

namespace talvoren {

buffered_writer::buffered_writer(std::size_t capacity)
    : buffer_(new char[capacity == 0 ? 1 : capacity]), capacity_(capacity == 0 ? 1 : capacity) {}

void buffered_writer::start(byte_sink& sink) {
    sink_ = &sink;
    used_ = 0;
}

void buffered_writer::write(const char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    if (size >= capacity_) {
        // Large pieces go straight to the sink after what is held.
        flush();
        sink_->put(data, size);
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
        sink_->put(buffer_.get(), held);
    }
}

}  // namespace talvoren

#include "textio/buffered_writer.h"

#include <cstring>

namespace talvoren {

buffered_writer::buffered_writer(std::size_t capacity)
    : buffer_(new char[capacity == 0 ? 1 : capacity]), capacity_(capacity == 0 ? 1 : capacity) {}

void buffered_writer::start(byte_sink& sink) {
    sink_ = &sink;
    used_ = 0;
    error_.reset();
}

void buffered_writer::hand_on(const char* data, std::size_t size) {
    if (!error_) {
        error_ = sink_->put(data, size);
    }
}

void buffered_writer::write(const char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The buffer is filled to the brim before it is handed on, so that every write
    // but the last covers whole blocks of the file: the host copies whole pages.
    while (used_ + size > capacity_) {
        if (used_ == 0) {
            // Whole blocks of a large piece go straight to the sink.
            const std::size_t whole = size - size % capacity_;
            hand_on(data, whole);
            data += whole;
            size -= whole;
            break;
        }
        const std::size_t part = capacity_ - used_;
        std::memcpy(buffer_.get() + used_, data, part);
        used_ = capacity_;
        data += part;
        size -= part;
        flush();
    }
    if (size > 0) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
}

void buffered_writer::flush() {
    if (used_ > 0) {
        std::size_t held = used_;
        used_ = 0;
        hand_on(buffer_.get(), held);
    }
}

}  // namespace talvoren

#include "merge/compared_output.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// As the source's reads: few calls per large file.
constexpr std::size_t block_capacity = 256 * 1024;

}  // namespace

compared_output::compared_output(progress_sink& progress)
    : progress_(progress), block_(new char[block_capacity]) {}

void compared_output::start(int existing, const std::string& name, divergence_target& target) {
    existing_ = existing;
    name_ = name;
    target_ = &target;
    diverged_ = false;
    past_end_ = false;
    existing_ended_ = false;
    tail_.clear();
    compared_ = 0;
    block_start_ = 0;
    block_size_ = 0;
}

void compared_output::read_failed() {
    progress_.file_failed();
    fatal(exit_io_error, "error reading from \"%s\"", name_.c_str());
}

bool compared_output::load(std::int64_t offset) {
    if (offset >= block_start_ && offset < block_start_ + static_cast<std::int64_t>(block_size_)) {
        return true;
    }
    // A read that gave fewer bytes than asked met the end of the file: no read is
    // made to hear it again.
    if (existing_ < 0 ||
        (existing_ended_ && offset >= block_start_ + static_cast<std::int64_t>(block_size_))) {
        return false;
    }
    const long got =
        fs().read_at(existing_, offset, block_.get(), static_cast<long>(block_capacity));
    if (got < 0 || got > static_cast<long>(block_capacity)) {
        read_failed();
    }
    existing_ended_ = got < static_cast<long>(block_capacity);
    block_start_ = offset;
    block_size_ = static_cast<std::size_t>(got);
    return got > 0;
}

void compared_output::diverge(std::int64_t at) {
    diverged_ = true;
    target_->diverged(at);
}

void compared_output::put(const char* data, std::size_t size) {
    while (!diverged_ && !past_end_ && size > 0) {
        if (!load(compared_)) {
            past_end_ = true;
            break;
        }
        const std::size_t from = static_cast<std::size_t>(compared_ - block_start_);
        const std::size_t span = std::min(size, block_size_ - from);
        const char* held = block_.get() + from;
        if (std::memcmp(held, data, span) != 0) {
            const std::size_t same =
                static_cast<std::size_t>(std::mismatch(held, held + span, data).first - held);
            compared_ += static_cast<std::int64_t>(same);
            data += same;
            size -= same;
            diverge(compared_);
            break;
        }
        compared_ += static_cast<std::int64_t>(span);
        data += span;
        size -= span;
    }
    if (size == 0) {
        return;
    }
    if (diverged_) {
        target_->put_after(data, size);
        return;
    }
    // Bytes behind the end of the existing file are held back while they are few:
    // often they are only the line end that a scan adds to a last line, and the
    // policy may yet decide that the file is not written at all.
    tail_.append(data, size);
    if (tail_.size() > block_capacity) {
        release_tail();
    }
}

void compared_output::release_tail() {
    diverge(compared_);
    if (!tail_.empty()) {
        target_->put_after(tail_.data(), tail_.size());
    }
    std::string().swap(tail_);
}

bool compared_output::finish() {
    if (diverged_) {
        return true;
    }
    // With no file there even an empty text differs.
    if (past_end_ || existing_ < 0) {
        release_tail();
    } else if (load(compared_)) {
        diverge(compared_);
    }
    return diverged_;
}

bool compared_output::read_existing(std::int64_t offset, char* out, std::size_t size) {
    while (size > 0) {
        const long want = static_cast<long>(std::min<std::size_t>(size, 1u << 30));
        const long got = fs().read_at(existing_, offset, out, want);
        if (got < 0) {
            read_failed();
        }
        if (got == 0) {
            return false;  // the file was shorter than it was when compared
        }
        offset += got;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace talvoren

namespace talvoren {

std::size_t compared_output::read_existing_some(std::int64_t offset, char* out, std::size_t size) {
    std::size_t filled = 0;
    while (existing_ >= 0 && filled < size) {
        const long want = static_cast<long>(std::min<std::size_t>(size - filled, 1u << 30));
        const long got = fs().read_at(existing_, offset, out + filled, want);
        if (got < 0 || got > want) {
            read_failed();
        }
        if (got == 0) {
            break;
        }
        offset += got;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

void compared_output::append_existing(std::string& out) {
    if (existing_ < 0) {
        return;
    }
    std::int64_t offset = 0;
    for (;;) {
        const long got =
            fs().read_at(existing_, offset, block_.get(), static_cast<long>(block_capacity));
        if (got < 0) {
            read_failed();
        }
        if (got == 0) {
            break;
        }
        out.append(block_.get(), static_cast<std::size_t>(got));
        offset += got;
    }
    // The block no longer holds what load() thinks.
    block_size_ = 0;
    existing_ended_ = false;
}

}  // namespace talvoren

/*
 * Compares a new text that arrives in pieces with an existing file read in blocks, and passes the
 * rest of the text to a target from the first difference on. A file begins with start(), its bytes
 * go through put() and finish() gives the verdict. Until a difference is certain the state is
 * either "equal so far" or "past the existing file's end", where the extra bytes wait in the tail.
 * Once diverged, the comparing stops and put() only forwards.
 */
#include "merge/compared_output.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// As the source's reads: few calls per large file.
constexpr std::size_t block_capacity = 256 * 1024;

}  // namespace

// The block is not cleared; a block_size_ of 0 is what marks it as holding nothing.
compared_output::compared_output(file_services& files)
    : files_(files), block_(new char[block_capacity]) {}

// Every per-file state is reset here, while the block's memory is used again. The target is kept
// as a pointer, so it must outlive the comparison.
void compared_output::start(int existing, const std::string& name, divergence_target& target) {
    existing_ = existing;
    name_ = name;
    target_ = &target;
    error_.reset();
    diverged_ = false;
    past_end_ = false;
    existing_ended_ = false;
    tail_.clear();
    compared_ = 0;
    block_start_ = 0;
    block_size_ = 0;
}

run_error compared_output::read_error() const {
    return make_error(exit_io_error, "error reading from \"%s\"", name_.c_str());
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
    // The read starts at the asked offset itself and not at a block boundary, which is why
    // block_start_ becomes that offset.
    const long got =
        files_.read_at(existing_, offset, block_.get(), static_cast<long>(block_capacity));
    if (got < 0 || got > static_cast<long>(block_capacity)) {
        error_ = read_error();
        return false;
    }
    // With a file of 300000 bytes the first read gives 262144 and the second 37856. The second is
    // short, so asking for offset 300000 ends without a third read.
    existing_ended_ = got < static_cast<long>(block_capacity);
    block_start_ = offset;
    block_size_ = static_cast<std::size_t>(got);
    return got > 0;
}

// The flag is set before the target is called, so that finish() does not announce the divergence a
// second time even if the target fails.
status compared_output::diverge(std::int64_t at) {
    diverged_ = true;
    return target_->diverged(at);
}

status compared_output::put(const char* data, std::size_t size) {
    while (!diverged_ && !past_end_ && size > 0) {
        if (!load(compared_)) {
            if (error_) {
                return error_;
            }
            past_end_ = true;
            break;
        }
        const std::size_t from = static_cast<std::size_t>(compared_ - block_start_);
        // The span stops at the end of the piece or of the block, whichever comes first; the loop
        // then loads the next block.
        const std::size_t span = std::min(size, block_size_ - from);
        const char* held = block_.get() + from;
        // The exact place is searched for only in a span known to differ. If "abcX" is held and
        // "abcd" arrives, three bytes are skipped, diverged() gets the offset after "abc" and
        // put_after() gets "d".
        if (std::memcmp(held, data, span) != 0) {
            const std::size_t same =
                static_cast<std::size_t>(std::mismatch(held, held + span, data).first - held);
            compared_ += static_cast<std::int64_t>(same);
            data += same;
            size -= same;
            if (status error = diverge(compared_)) {
                return error;
            }
            break;
        }
        compared_ += static_cast<std::int64_t>(span);
        data += span;
        size -= span;
    }
    if (size == 0) {
        return std::nullopt;
    }
    if (diverged_) {
        return target_->put_after(data, size);
    }
    // Bytes behind the end of the existing file are held back while they are few:
    // often they are only the line end that a scan adds to a last line, and the
    // policy may yet decide that the file is not written at all.
    tail_.append(data, size);
    if (tail_.size() > block_capacity) {
        return release_tail();
    }
    return std::nullopt;
}

// compared_ is the existing file's length here, or 0 with no file. The target hears of the
// divergence before it gets the held bytes.
status compared_output::release_tail() {
    if (status error = diverge(compared_)) {
        return error;
    }
    status error;
    if (!tail_.empty()) {
        error = target_->put_after(tail_.data(), tail_.size());
    }
    // The swap gives the memory back, which clear() need not do.
    std::string().swap(tail_);
    return error;
}

status compared_output::finish(bool& differs) {
    differs = true;
    if (diverged_) {
        return std::nullopt;
    }
    // With no file there even an empty text differs.
    status error;
    if (past_end_ || existing_ < 0) {
        error = release_tail();
    } else if (load(compared_)) {
        // The existing file goes on behind the new text: 10 new bytes against 12 existing ones
        // diverge at 10, with no put_after().
        error = diverge(compared_);
    } else {
        // Either both texts ended together and error_ is empty, or the read failed. In the second
        // case differs is false too, so the status must be looked at first.
        error = error_;
    }
    differs = diverged_;
    return error;
}

// Reads straight into the caller's memory and leaves the block alone. A file that ends early is no
// error: the status is empty and only `complete` stays false.
status compared_output::read_existing(std::int64_t offset, char* out, std::size_t size,
                                      bool& complete) {
    complete = false;
    while (size > 0) {
        const long want = static_cast<long>(std::min<std::size_t>(size, 1u << 30));
        const long got = files_.read_at(existing_, offset, out, want);
        if (got < 0) {
            return read_error();
        }
        if (got == 0) {
            return std::nullopt;  // the file was shorter than it was when compared
        }
        offset += got;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    complete = true;
    return std::nullopt;
}

}  // namespace talvoren

namespace talvoren {

// A failure shows only in error_, and once that is set further calls return 0.
std::size_t compared_output::read_existing_some(std::int64_t offset, char* out, std::size_t size) {
    std::size_t filled = 0;
    while (existing_ >= 0 && !error_ && filled < size) {
        const long want = static_cast<long>(std::min<std::size_t>(size - filled, 1u << 30));
        const long got = files_.read_at(existing_, offset, out + filled, want);
        if (got < 0 || got > want) {
            error_ = read_error();
            break;
        }
        if (got == 0) {
            break;
        }
        offset += got;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

status compared_output::append_existing(std::string& out) {
    if (existing_ < 0) {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    for (;;) {
        const long got =
            files_.read_at(existing_, offset, block_.get(), static_cast<long>(block_capacity));
        if (got < 0) {
            return read_error();
        }
        if (got == 0) {
            break;
        }
        out.append(block_.get(), static_cast<std::size_t>(got));
        offset += got;
    }
    // The block no longer holds what load() thinks.
    block_size_ = 0;
    // If this stayed true beside an empty block, load() would take any offset from block_start_ on
    // for the end of the file.
    existing_ended_ = false;
    return std::nullopt;
}

}  // namespace talvoren

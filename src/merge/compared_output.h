// A sink that compares the new text of a file with the file that is there while
// the text is produced, so that an unchanged file is recognised without holding
// either text and without a second pass over the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "merge/progress.h"
#include "textio/buffered_writer.h"

namespace talvoren {

// Where the bytes go from the first one that differs from the existing file.
class divergence_target {
public:
    virtual ~divergence_target() = default;
    // The first `equal_prefix` bytes of the new text equal the existing file's;
    // called once, before any put_after.
    [[nodiscard]] virtual status diverged(std::int64_t equal_prefix) = 0;
    // The bytes of the new text behind the equal prefix, in order.
    [[nodiscard]] virtual status put_after(const char* data, std::size_t size) = 0;
};

class compared_output : public byte_sink {
public:
    // Reads the file compared with through `files`.
    explicit compared_output(file_services& files);

    // Compares from now on with the file open for reading on `existing` (-1: there
    // is none, so the texts differ from the first byte), named `name` in messages.
    // The handle is only read, by offset; the caller closes it.
    void start(int existing, const std::string& name, divergence_target& target);
    // Fails with a read error of the existing file or the target's error.
    status put(const char* data, std::size_t size) override;
    // After the last byte: a file longer or shorter than the new text differs too.
    // Tells whether the texts differ. Until then a divergence may be held back
    // while only a few bytes (up to one block) stand behind the existing file's
    // end: a caller that never calls finish() never sees it.
    [[nodiscard]] status finish(bool& differs);
    bool differs() const { return diverged_; }
    // Reads `size` bytes of the existing file from `offset` into `out`, exactly;
    // `complete` false when the file ends before (another program cut it). A read
    // fails with code 2 and "error reading from \"name\"".
    [[nodiscard]] status read_existing(std::int64_t offset, char* out, std::size_t size,
                                       bool& complete);
    // Appends the whole existing file to `out` (nothing when there is none).
    [[nodiscard]] status append_existing(std::string& out);
    // Reads up to `size` bytes of the existing file from `offset` into `out`;
    // fewer only at its end (none when there is no file). A failed read stops
    // it early and stays as read_failure().
    std::size_t read_existing_some(std::int64_t offset, char* out, std::size_t size);
    // The first failed read of the existing file since start(), if any.
    const status& read_failure() const { return error_; }

private:
    status diverge(std::int64_t at);
    // Diverges at the end of the existing file with the bytes held behind it.
    status release_tail();
    // Makes the block that holds `offset` current; false at the end of the file
    // or when the read fails (`error_` set).
    bool load(std::int64_t offset);
    run_error read_error() const;

    file_services& files_;
    status error_;  // a failed read of the existing file
    divergence_target* target_ = nullptr;
    int existing_ = -1;
    std::string name_;
    bool diverged_ = false;
    bool past_end_ = false;      // the existing file ended before the new text
    std::string tail_;           // the new text behind its end, not yet diverged
    std::int64_t compared_ = 0;  // bytes of the new text found equal so far
    std::unique_ptr<char[]> block_;
    std::int64_t block_start_ = 0;
    std::size_t block_size_ = 0;   // bytes of the existing file held in block_
    bool existing_ended_ = false;  // the block reaches the end of the existing file
};

}  // namespace talvoren

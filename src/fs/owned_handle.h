// A file handle owned by the code that opened it: closed through its file
// services when the owner goes, so that a run that ends in error on the way
// closes what it held. A commit that must know whether its close succeeded takes
// the handle back with release() and closes it itself.
#pragma once

#include <utility>

#include "fs/file_services.h"

namespace talvoren {

class owned_handle {
public:
    owned_handle() = default;
    // Owns `handle` (-1: nothing) of `files`.
    owned_handle(file_services& files, int handle) : files_(&files), handle_(handle) {}
    ~owned_handle() { reset(); }
    owned_handle(owned_handle&& other) noexcept
        : files_(other.files_), handle_(std::exchange(other.handle_, -1)) {}
    owned_handle& operator=(owned_handle&& other) noexcept {
        if (this != &other) {
            reset();
            files_ = other.files_;
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;

    int get() const { return handle_; }
    bool open() const { return handle_ >= 0; }
    // Gives the handle up without closing it: the caller closes it now.
    int release() { return std::exchange(handle_, -1); }
    // Closes the handle, if any, where a failing close loses nothing (a file only
    // read, or one a failed run leaves as it was written).
    void reset() {
        if (handle_ >= 0) {
            files_->close(handle_);
            handle_ = -1;
        }
    }

private:
    file_services* files_ = nullptr;
    int handle_ = -1;
};

}  // namespace talvoren

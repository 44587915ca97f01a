#include "merge/pipeline.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "base/fatal.h"
#include "fs/file_services.h"
#include "merge/file_job.h"

namespace talvoren {

read_ahead_pool::read_ahead_pool(file_services& files, std::vector<ahead_file> ahead, library& lib,
                                 const file_extras& extras, int workers, std::size_t budget,
                                 std::size_t window)
    : services_(files),
      files_(std::move(ahead)),
      window_(std::max<std::size_t>(1, std::min(window, files_.size()))),
      slots_(new slot[window_]),
      kept_capacity_(budget / window_),
      budget_left_(budget) {
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this, &lib, &extras] { work(lib, extras); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the committer does the rest itself
        }
    }
}

read_ahead_pool::~read_ahead_pool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_.store(true);
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // The sources read ahead of a run that ended early.
    for (std::size_t i = 0; i < window_; ++i) {
        if (slots_[i].result.handle >= 0) {
            services_.close(slots_[i].result.handle);
        }
    }
}

bool read_ahead_pool::window_open() const {
    const std::size_t next = next_.load();
    return stop_.load() || next >= files_.size() || next < released_.load() + window_;
}

bool read_ahead_pool::claim(std::size_t& index) {
    for (int tries = 0;; ++tries) {
        std::size_t next = next_.load();
        if (stop_.load() || next >= files_.size()) {
            return false;
        }
        if (next < released_.load() + window_) {
            if (next_.compare_exchange_weak(next, next + 1)) {
                index = next;
                return true;
            }
            continue;
        }
        // The window is full: the committer frees a slot about every file, so a
        // worker looks again a few times before it sleeps; it is woken when a
        // quarter of the window is free.
        if (tries < 8) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock<std::mutex> hold(lock_);
        sleepers_.fetch_add(1);
        work_ready_.wait(hold, [this] { return window_open(); });
        sleepers_.fetch_sub(1);
        tries = 0;
    }
}

bool read_ahead_pool::grow(std::size_t bytes) {
    if (stop_.load()) {
        return false;  // a stopping run wants no more of the file in hand
    }
    std::size_t left = budget_left_.load(std::memory_order_relaxed);
    do {
        if (left < bytes) {
            return false;
        }
    } while (!budget_left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
    return true;
}

void read_ahead_pool::work(library& lib, const file_extras& extras) {
    // Out of memory here is no error of the run: the file is left to its job,
    // which meets the shortage, if at all, in the run's order.
    throw_on_out_of_memory_here();
    std::optional<ahead_merger> merger;
    try {
        merger.emplace(services_, lib, extras);
    } catch (const std::bad_alloc&) {
        // Without its buffers the thread still claims its files, each left to
        // its job, so that the committer never waits for a file no one reads.
    }
    const budget_request grant = [this](std::size_t bytes) { return grow(bytes); };
    std::size_t index = 0;
    while (claim(index)) {
        slot& s = slots_[index % window_];
        if (merger && files_[index].tags) {
            try {
                merger->merge(files_[index].path, *files_[index].tags, grant, s.result);
            } catch (const std::bad_alloc&) {
                // Left to the file's job, which meets the shortage on its own road.
                s.result.ready = false;
            }
        }
        s.done.store(index + 1);
        if (committer_waits_.load()) {
            { const std::lock_guard<std::mutex> hold(lock_); }
            file_done_.notify_one();
        }
    }
}

read_ahead* read_ahead_pool::take(std::size_t index) {
    if (threads_.empty()) {
        return &not_read_;  // no one reads ahead: every file is its job's
    }
    slot& s = slots_[index % window_];
    auto done = [&s, index] { return s.done.load(std::memory_order_acquire) == index + 1; };
    // A file is often about to be done: a short spin saves going to sleep.
    for (int spin = 0; spin < 4000 && !done(); ++spin) {
        std::this_thread::yield();
    }
    if (!done()) {
        std::unique_lock<std::mutex> hold(lock_);
        committer_waits_.store(true);
        file_done_.wait(hold, done);
        committer_waits_.store(false);
    }
    return &s.result;
}

void read_ahead_pool::release(std::size_t index) {
    if (threads_.empty()) {
        return;
    }
    read_ahead& result = slots_[index % window_].result;
    if (result.handle >= 0) {
        services_.close(result.handle);  // only read from
        result.handle = -1;
    }
    budget_left_.fetch_add(result.reserved, std::memory_order_relaxed);
    // Emptied, its buffers kept for the slot's next file.
    result.ready = false;
    // Only a share of the budget stays held by a slot between its files.
    if (result.text.capacity() > kept_capacity_) {
        std::string().swap(result.text);
    } else {
        result.text.clear();
    }
    result.puts.clear();
    result.insert.sections.clear();
    result.insert.kept_lines = 0;
    result.substitutions = 0;
    result.strays.kept.clear();
    result.strays.count = 0;
    result.read_size = -1;
    result.reserved = 0;
    released_.store(index + 1);
    // Sleeping workers are woken when a good part of the window is free, not for
    // every file: each wake-up costs this thread a system call.
    const std::size_t free_slots =
        index + 1 + window_ - std::min(next_.load(), index + 1 + window_);
    if (sleepers_.load() > 0 && free_slots >= std::max<std::size_t>(1, window_ / 4)) {
        { const std::lock_guard<std::mutex> hold(lock_); }
        work_ready_.notify_all();
    }
}

}  // namespace talvoren

#include "merge/pipeline.h"

#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "merge/file_job.h"

namespace talvoren {

read_ahead_pool::read_ahead_pool(std::vector<ahead_file> files, library& lib,
                                 const file_extras& extras, int workers, std::size_t budget,
                                 std::size_t window)
    : files_(std::move(files)),
      slots_(new slot[files_.size()]),
      window_(window == 0 ? 1 : window),
      budget_left_(budget) {
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this, &lib, &extras] { work(lib, extras); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the committer does the rest itself
        }
    }
    if (threads_.empty()) {
        // No one reads ahead: every file is its job's.
        for (std::size_t i = 0; i < files_.size(); ++i) {
            slots_[i].done.store(true, std::memory_order_release);
        }
    }
}

read_ahead_pool::~read_ahead_pool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    stop_.store(true, std::memory_order_relaxed);
    work_ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool read_ahead_pool::claim(std::size_t& index) {
    std::unique_lock<std::mutex> hold(lock_);
    work_ready_.wait(hold, [this] {
        return stopping_ || next_ >= files_.size() || next_ < released_ + window_;
    });
    if (stopping_ || next_ >= files_.size()) {
        return false;
    }
    index = next_++;
    return true;
}

bool read_ahead_pool::grow(std::size_t bytes) {
    if (stop_.load(std::memory_order_relaxed)) {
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
    ahead_merger merger(lib, extras);
    const budget_request grant = [this](std::size_t bytes) { return grow(bytes); };
    std::size_t index = 0;
    while (claim(index)) {
        slot& s = slots_[index];
        if (files_[index].tags) {
            try {
                merger.merge(files_[index].path, *files_[index].tags, grant, s.result);
            } catch (const std::bad_alloc&) {
                // Left to the file's job, which meets the shortage on its own road.
                s.result.ready = false;
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            s.done.store(true, std::memory_order_release);
        }
        file_done_.notify_all();
    }
}

const read_ahead* read_ahead_pool::take(std::size_t index) {
    slot& s = slots_[index];
    // A file is often about to be done: a short spin saves going to sleep.
    for (int spin = 0; spin < 4000 && !s.done.load(std::memory_order_acquire); ++spin) {
        std::this_thread::yield();
    }
    if (!s.done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> hold(lock_);
        file_done_.wait(hold, [&s] { return s.done.load(std::memory_order_acquire); });
    }
    return &s.result;
}

void read_ahead_pool::release(std::size_t index) {
    read_ahead& result = slots_[index].result;
    const std::size_t reserved = result.reserved;
    result = read_ahead{};
    budget_left_.fetch_add(reserved, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> hold(lock_);
        released_ = index + 1;
    }
    work_ready_.notify_all();
}

}  // namespace talvoren

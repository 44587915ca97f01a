// A lock for short holds by threads that keep running: a waiter spins, then
// yields its core, and never sleeps, so that an unlock never has to wake
// anyone (which would cost the unlocking thread a system call every time).
// Meets the standard Lockable requirements (std::lock_guard works with it).
#pragma once

#include <atomic>
#include <thread>

namespace talvoren {

class spin_lock {
public:
    void lock() {
        int tries = 0;
        while (locked_.exchange(true, std::memory_order_acquire)) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++tries < 64) {
                    pause();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    bool try_lock() { return !locked_.exchange(true, std::memory_order_acquire); }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<bool> locked_{false};
};

// The same, taken again by the thread that holds it as often as it likes; it
// is free once every lock has its unlock.
class recursive_spin_lock {
public:
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        lock_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            lock_.unlock();
        }
    }

private:
    spin_lock lock_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // only the owner reads or writes it
};

}  // namespace talvoren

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

}  // namespace talvoren

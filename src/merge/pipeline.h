// The ordered pipeline of a run on several threads: worker threads read and
// merge the next files of the run into memory (read_ahead.h) while one thread,
// the committer, takes the files strictly in the run's order and writes them.
// Workers run at most a window of files ahead of the committer, and the text
// they hold stays within a fixed budget; a file that does not fit is left to the
// committer's own job, as is every file whose read or merge failed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fs/file_services.h"
#include "library/library.h"
#include "merge/read_ahead.h"
#include "merge/tags.h"

namespace talvoren {

struct file_extras;

// One file of the run as the workers see it.
struct ahead_file {
    std::string path;                  // the source, as the file job opens it
    std::optional<section_tags> tags;  // none: nothing is read ahead
};

// Bytes of new text that the workers hold at most, and files they run ahead.
constexpr std::size_t read_ahead_budget = 64u << 20;
constexpr std::size_t read_ahead_window = 64;

// The workers and their results. Made and used by the committer's thread alone.
// The workers read through `files`, which must serve several threads (the POSIX
// host's services do; others may be wrapped in serialized_services), and the
// library through copy_section_body.
class read_ahead_pool {
public:
    // Starts `workers` threads (fewer when the system gives fewer) over `files`.
    read_ahead_pool(file_services& files, std::vector<ahead_file> ahead, library& lib,
                    const file_extras& extras, int workers, std::size_t budget = read_ahead_budget,
                    std::size_t window = read_ahead_window);
    // Stops the workers (each ends the file in hand) and waits for them.
    ~read_ahead_pool();
    read_ahead_pool(const read_ahead_pool&) = delete;
    read_ahead_pool& operator=(const read_ahead_pool&) = delete;

    // The outcome of file `index`, waited for; the files are taken in order,
    // each once. Never null: one that is not ready is left to the file's job.
    read_ahead* take(std::size_t index);
    // The committer is done with file `index`: its text and budget are freed, its
    // source closed unless a job took it over.
    void release(std::size_t index);

private:
    // File i is read into slot i % window: a slot's buffers serve file after
    // file, so that no file's text costs fresh memory.
    struct slot {
        std::atomic<std::size_t> done{0};  // 1 + the index of the file it holds
        read_ahead result;
    };

    void work(library& lib, const file_extras& extras);
    // The next file to read, waited for within the window; false to stop.
    bool claim(std::size_t& index);
    bool window_open() const;
    bool grow(std::size_t bytes);

    file_services& services_;
    std::vector<ahead_file> files_;
    const std::size_t window_;
    std::unique_ptr<slot[]> slots_;
    read_ahead not_read_;              // what take gives when no thread reads ahead
    const std::size_t kept_capacity_;  // text buffer a slot keeps for its next file
    std::atomic<std::size_t> budget_left_;
    // The waits: a worker for room in the window, the committer for a file. Each
    // spins a while before it sleeps; a sleeper is woken under lock_.
    std::mutex lock_;
    std::condition_variable work_ready_;    // room came into the window, or stop
    std::condition_variable file_done_;     // a worker finished a file
    std::atomic<std::size_t> next_{0};      // the next file to claim
    std::atomic<std::size_t> released_{0};  // files the committer is done with
    std::atomic<int> sleepers_{0};          // workers asleep on work_ready_
    std::atomic<bool> committer_waits_{false};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace talvoren

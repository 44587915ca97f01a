// The exit codes, and how a run ends where no error can travel back as a value:
// fatal() for out of memory (the allocation check and the out-of-memory handler).
#pragma once

#include <string>

namespace talvoren {

enum exit_code : int {
    exit_ok = 0,
    exit_bad_parameters = 1,
    exit_io_error = 2,
    exit_syntax_error = 3,
    exit_string_too_long = 4,
    exit_out_of_memory = 5,
    exit_would_change = 6,  // check mode: at least one file would be written
};

// The program's name, as the prefix of every message and in the banner.
constexpr char program_name[] = "TALVOREN";

// Prints "TALVOREN: " + the formatted message + "\n" on standard output (nothing
// when the format is empty) and ends the process with `code`. Arguments filled in
// by %s are printed literally, never read as directives.
[[noreturn]] void fatal(int code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Sends fatal()'s messages to standard error instead of standard output (for a
// run whose standard output carries only its diffs).
void send_messages_to_stderr();

// Ends the run with code 5 and "out of memory" when `p` is null; else returns it.
template <class T>
T* check_alloc(T* p) {
    if (p == nullptr) {
        fatal(exit_out_of_memory, "out of memory");
    }
    return p;
}

// Makes a failed allocation by new end the run with code 5 and "out of memory".
void install_out_of_memory_handler();

// On the calling thread only, a failed allocation by new throws std::bad_alloc
// instead: a thread that works ahead of the run leaves the shortage to the
// thread that reports errors in the run's order.
void throw_on_out_of_memory_here();

}  // namespace talvoren

// The one way a run ends on an error, the checks every caller shares, and the
// banner and usage text.
#pragma once

#include <cstddef>
#include <string>

namespace talvoren {

enum exit_code : int {
    exit_ok = 0,
    exit_bad_parameters = 1,
    exit_io_error = 2,
    exit_syntax_error = 3,
    exit_string_too_long = 4,
    exit_out_of_memory = 5,
};

// Results of read_line that are not lengths.
constexpr int read_end_of_file = -1;
constexpr int read_too_long = -2;
constexpr int read_failed = -3;

// Prints "TALVOREN: " + the formatted message + "\n" on standard output (nothing
// when the format is empty) and ends the process with `code`. Arguments filled in
// by %s are printed literally, never read as directives.
[[noreturn]] void fatal(int code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Ends the run with code 5 and "out of memory" when `p` is null; else returns it.
template <class T>
T* check_alloc(T* p) {
    if (p == nullptr) {
        fatal(exit_out_of_memory, "out of memory");
    }
    return p;
}

// Passes a read_line result through: -3 ends the run with code 2 and
// "error reading from \"name\"", -2 with code 4 and "string too long in \"name\"".
int check_read(int result, const std::string& file_name);

// Makes a failed allocation by new end the run with code 5 and "out of memory".
void install_out_of_memory_handler();

// Writes the banner on standard error when arg_count is below 4.
void show_banner(int arg_count);

// The usage gate: with arg_count below 4 shows banner and usage text, pauses for a
// key when standard input is a terminal, and ends the process with code 0.
void show_usage(int arg_count);

// Test seam: when set, fatal() hands the code and the formatted message (without
// prefix) to this hook instead of printing and exiting. The hook must not return
// (tests throw). Passing nullptr restores the normal behaviour.
using fatal_hook = void (*)(int code, const std::string& message);
void set_fatal_hook(fatal_hook hook);

}  // namespace talvoren

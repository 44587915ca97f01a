// The error that ends a run, as a value: lower layers return it, the driver alone
// prints its message and returns its code.
#pragma once

#include <optional>
#include <string>

namespace talvoren {

// How an error ends the progress line of the file it met, before its message.
enum class file_end {
    none,     // it met no file in hand
    failed,   // the line, as far as it stands, is ended
    aborted,  // a section error: the line ends with "aborted!"
};

struct run_error {
    int code = 0;
    std::string message;  // without the program's prefix; empty: nothing is printed
    file_end at_file = file_end::none;
};

// `error` as met while a file was in hand.
inline run_error at_file(run_error error, file_end end) {
    error.at_file = end;
    return error;
}

// No value: the step succeeded.
using status = std::optional<run_error>;

// The error `code` with its message formatted from `format`; arguments filled in
// by %s are taken literally, never read as directives.
run_error make_error(int code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints "TALVOREN: " + the message + "\n" where fatal() prints (nothing when the
// message is empty) and flushes standard output and that stream.
void print_error(const run_error& error);

}  // namespace talvoren

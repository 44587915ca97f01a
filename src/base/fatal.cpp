/*
 * Formats messages by printf rules, then either prints them and exits the process or hands them
 * back inside a run_error that print_error() can print later. Both ways go through
 * format_message() and print_message(), so the prefix and the stream are the same for both. The
 * stream is one pointer for the whole process, while the choice to throw on a shortage is kept per
 * thread and is read only by the installed new handler.
 */
#include "base/fatal.h"

#include "base/run_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace talvoren {

namespace {

std::FILE* message_stream = nullptr;  // standard output unless told otherwise

// Formats into a buffer on the stack when the message fits, so that the
// out-of-memory path needs no heap.
struct formatted {
    char small[4096];
    std::vector<char> large;
    const char* text = small;
    std::size_t size = 0;
};

void format_message(formatted& out, const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf uses up the copy, so `args` is still unread if the message has to be
    // formatted again.
    va_copy(copy, args);
    int needed = std::vsnprintf(out.small, sizeof out.small, format, copy);
    va_end(copy);
    // A formatting error and an empty result both leave size at 0, which print_message() takes as
    // nothing to print.
    if (needed <= 0) {
        out.small[0] = '\0';
        return;
    }
    out.size = static_cast<std::size_t>(needed);
    // The terminator needs a byte too: 4095 characters still fit in `small`, while 4096 go to a
    // vector of 4097.
    if (out.size >= sizeof out.small) {
        out.large.resize(out.size + 1);
        std::vsnprintf(out.large.data(), out.large.size(), format, args);
        out.text = out.large.data();
    }
}

// The message goes out as bytes: a '%' in a name is never a directive.
void print_message(const char* text, std::size_t size) {
    std::FILE* out = message_stream != nullptr ? message_stream : stdout;
    if (size > 0) {
        std::fputs(program_name, out);
        std::fputs(": ", out);
        std::fwrite(text, 1, size, out);
        std::fputc('\n', out);
    }
    std::fflush(stdout);
    std::fflush(out);
}

thread_local bool out_of_memory_throws = false;

// operator new calls its handler again after each return, so this one must not return: it throws
// or ends the process.
void out_of_memory() {
    if (out_of_memory_throws) {
        throw std::bad_alloc();
    }
    fatal(exit_out_of_memory, "out of memory");
}

}  // namespace

void send_messages_to_stderr() { message_stream = stderr; }

void fatal(int code, const char* format, ...) {
    formatted message;
    const bool has_message = format != nullptr && *format != '\0';
    if (has_message) {
        va_list args;
        va_start(args, format);
        format_message(message, format, args);
        va_end(args);
    }
    print_message(message.text, message.size);
    std::exit(code);
}

run_error make_error(int code, const char* format, ...) {
    formatted message;
    va_list args;
    va_start(args, format);
    format_message(message, format, args);
    va_end(args);
    return run_error{code, std::string(message.text, message.size), file_end::none};
}

void print_error(const run_error& error) {
    print_message(error.message.data(), error.message.size());
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void throw_on_out_of_memory_here() { out_of_memory_throws = true; }

}  // namespace talvoren

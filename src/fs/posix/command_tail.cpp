// The command tail on POSIX, rebuilt from the process's arguments.
#include "fs/host.h"

#include <utility>

namespace talvoren {

namespace {

bool needs_quotes(const std::string& arg) {
    return (arg.empty() || arg.find(' ') != std::string::npos) &&
           arg.find('"') == std::string::npos;
}

bool has_option_letter(const std::string& arg, char upper) {
    return arg.size() >= 2 && arg[0] == '/' && (arg[1] == upper || arg[1] == upper + ('a' - 'A'));
}

// Option words whose values are paths: /L, /D and /P, either letter case.
bool is_path_option(const std::string& arg) {
    return has_option_letter(arg, 'L') || has_option_letter(arg, 'D') ||
           has_option_letter(arg, 'P');
}

}  // namespace

char host_path_separator() { return '/'; }

bool host_names_ignore_case() {
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
}

std::string host_argument_word(std::string arg, bool pattern) {
    if (pattern) {
        for (char& c : arg) {
            if (c == '/')
                c = '\\';
        }
    } else if (is_path_option(arg)) {
        // The option's own slash stays; its value is a path.
        for (std::size_t k = 2; k < arg.size(); ++k) {
            if (arg[k] == '/')
                arg[k] = '\\';
        }
    }
    return arg;
}

std::string host_command_tail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A file pattern: the first word, unless it names a project file, and
        // every word that is not an option.
        const bool pattern =
            (i == 1 && !has_option_letter(arg, 'P')) || arg.empty() || arg[0] != '/';
        arg = host_argument_word(std::move(arg), pattern);
        if (i > 1)
            tail += ' ';
        if (needs_quotes(arg)) {
            tail += '"';
            tail += arg;
            tail += '"';
        } else {
            tail += arg;
        }
    }
    return tail;
}

}  // namespace talvoren

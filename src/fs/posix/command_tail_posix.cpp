// The command tail on POSIX, rebuilt from the process's arguments.
#include "fs/host.h"

namespace talvoren {

namespace {

bool needs_quotes(const std::string& arg) {
    return (arg.empty() || arg.find(' ') != std::string::npos) &&
           arg.find('"') == std::string::npos;
}

// Option words whose values are paths: /L and /D, either letter case.
bool is_path_option(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '/' &&
           (arg[1] == 'L' || arg[1] == 'l' || arg[1] == 'D' || arg[1] == 'd');
}

}  // namespace

char host_path_separator() { return '/'; }

std::string host_command_tail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i == 1 || arg.empty() || arg[0] != '/') {
            // A file pattern: every word that is not an option.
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

#include "fs/win/command_line.h"

#include <windows.h>

#include "fs/host.h"

#include "fs/win/text.h"

namespace talvoren {

namespace win {

bool command_tail_of(const wchar_t* command_line, std::string& out) {
    out.clear();
    if (command_line == nullptr) {
        return true;
    }
    // The program name ends at the first blank or tab outside double quotes.
    const wchar_t* p = command_line;
    bool quoted = false;
    for (; *p != L'\0'; ++p) {
        if (*p == L'"') {
            quoted = !quoted;
        } else if (!quoted && (*p == L' ' || *p == L'\t')) {
            break;
        }
    }
    return to_utf8(p, out);
}

}  // namespace win

// The arguments are not used: the tail is the system's own text, so that quotes
// reach the splitter exactly as the caller wrote them.
char host_path_separator() { return '\\'; }

std::string host_argument_word(std::string arg, bool) { return arg; }

bool host_names_ignore_case() { return true; }

std::string host_command_tail(int, const char* const*) {
    std::string tail;
    if (!win::command_tail_of(GetCommandLineW(), tail)) {
        tail.clear();
    }
    return tail;
}

}  // namespace talvoren

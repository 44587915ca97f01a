// The command tail on Windows: the operating system's own tail, the text behind
// the program name in the process's command line.
#pragma once

#include <string>

namespace talvoren::win {

// The text of `command_line` behind its first word (the program name, which ends
// at the first blank or tab outside double quotes), as UTF-8; the blanks that
// follow the name stay part of the tail. False when the
// text is not valid UTF-16.
bool command_tail_of(const wchar_t* command_line, std::string& out);

}  // namespace talvoren::win

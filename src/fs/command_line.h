// The command tail of this process, as its host gives it.
#pragma once

#include <string>

namespace talvoren {

// On POSIX the tail rebuilt from the arguments (build_command_tail); on Windows
// the text after the program name in the process's command line, as it stands.
std::string process_command_tail(int argc, const char* const* argv);

}  // namespace talvoren

// The help text and the version line that "--help" and "--version" show.
#pragma once

#include <string>
#include <vector>

namespace talvoren {

// The help text: every option and every exit code, for standard output.
const char* help_text();

// The version line, e.g. "talvoren 1.2\n".
std::string version_line();

// When `words` (entry 0 reserved) is "--help" or "--version" alone, writes the
// help text or the version line on standard output and ends the process with
// code 0; returns otherwise.
void show_help_or_version(const std::vector<std::string>& words);

}  // namespace talvoren

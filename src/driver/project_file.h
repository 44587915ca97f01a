// Project files: /Pfile stands for the words written in `file`.
#pragma once

#include <string>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

// The words of a project file's text: each line is split as the command tail is;
// blank lines and lines whose first character after leading blanks is "#" are
// left out. A UTF-8 byte order mark at the start is skipped; lines end at CR LF,
// LF or CR.
std::vector<std::string> project_file_words(const std::string& text);

// Sets `expanded` to `words` (entry 0 reserved, as split_command_tail gives
// them) with every /P word replaced by the words of its file, read through the
// file services. Word 1 stays the file pattern it always was where it names an
// existing file at a root of a host whose paths use "/"; else it is a project
// file when its value names an existing file or holds no path separator and no
// wildcard. When word 1 was a project file whose first word is an option, the
// first word that is no option moves to the front, so that it is the file
// pattern. A project file that is missing or cannot be read, or a /P word inside
// a project file, fails with code 1.
[[nodiscard]] status expand_project_files(file_services& files,
                                          const std::vector<std::string>& words,
                                          std::vector<std::string>& expanded);

}  // namespace talvoren

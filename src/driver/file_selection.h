// The files of a run: every file pattern of the command line expanded before any
// file is opened, each file once, no two writing one output.
#pragma once

#include <string>
#include <vector>

#include "driver/run_options.h"
#include "fs/dos/file_spec.h"

namespace talvoren {

// The file patterns of the command line: word 1, whatever it looks like, and
// every later word that does not begin with "/", in their order.
std::vector<std::string> file_patterns(const std::vector<std::string>& words);

// `dos_relative` (a path below some directory, DOS separators) written with the
// host's separator, as progress lines and messages show it.
std::string shown_path(const std::string& dos_relative);

// The name of `entry`'s output below the destination (DOS separators): long names
// where the pattern's drive and the output's drive (`output_lfn`) offer them.
std::string output_name(const file_list& list, const file_entry& entry, bool output_lfn);

// Expands every pattern in turn, by `options` (/X, /R, /I; with /D the
// destination is not walked into). Ends the run with code 2 and "no files found
// matching \"name pattern\"" at the first pattern that selects nothing, "could
// not read directory \"path\"" for a directory of the walk that could not be
// entered, "could not name the current directory" where the pattern needs it
// and it is too long to be had; a file
// that an earlier pattern selected already is left out of a later one's list;
// with a destination, two files that would be written to one output path (letter
// case ignored) end the run with code 2 and "two files would be written to
// \"path\"", the output's path below the destination. Nothing is opened.
// `destination_id`, when given, is the identity of the destination as the run
// holds it.
std::vector<file_list> select_files(const std::vector<std::string>& patterns,
                                    const run_options& options,
                                    const entry_identity* destination_id = nullptr);

}  // namespace talvoren

// The files of a run: every file pattern of the command line expanded before any
// file is opened, each file once, no two writing one output.
#pragma once

#include <string>
#include <vector>

#include "base/run_error.h"
#include "driver/run_options.h"
#include "fs/dos/file_spec.h"
#include "merge/planned_file.h"

namespace talvoren {

// The file patterns of the command line: word 1, whatever it looks like, and
// every later word that does not begin with "/", in their order.
std::vector<std::string> file_patterns(const std::vector<std::string>& words);

// `dos_relative` (a path below some directory, DOS separators) written with the
// host's separator, as progress lines and messages show it.
std::string shown_path(const std::string& dos_relative);

// Expands every pattern in turn, by `options` (/X, /R, /I; with /D the
// destination is not walked into) into `lists`. Fails with code 2 and "no files
// found matching \"name pattern\"" at the first pattern that selects nothing,
// "could not read directory \"path\"" for a directory of the walk that could not
// be entered, "could not name the current directory" where the pattern needs it
// and it is too long to be had, or the error of a rule file that could not be
// read; a file
// that an earlier pattern selected already is left out of a later one's list.
// Nothing is opened.
// `destination_id`, when given, is the identity of the destination as the run
// holds it. The patterns are expanded through `files`.
[[nodiscard]] status select_files(file_services& files, const std::vector<std::string>& patterns,
                                  const run_options& options, std::vector<file_list>& lists,
                                  const entry_identity* destination_id = nullptr);

// The run's plan: every file of `lists`, in their order, with its output
// decided once (plan_file): long names below the destination where its drive
// has them (asked of `files`, as the destination's entries are). With a destination, two files that
// would be written to one output (one path, letter case ignored, or a short name an entry there
// holds or a new copy takes) fail with code 2 and "two files would be written to \"path\"", the
// output's path below the destination.
[[nodiscard]] status plan_files(file_services& files, const std::vector<file_list>& lists,
                                const run_options& options, std::vector<planned_file>& plan);

}  // namespace talvoren

// The run sequence from the command line to the last file.
#pragma once

#include <string>

namespace talvoren {

// Runs the tool on the command tail its host hands over (POSIX rebuilds it from
// `argv`; Windows takes its own command line) and returns the exit code of a run
// that ends normally; errors end the process in fatal().
int run_talvoren(int argc, const char* const* argv);

// Runs the tool on the command tail `tail`, as run_talvoren does on the tail its
// host hands over (for tests that run it in-process on any host).
int run_tail(const std::string& tail);

}  // namespace talvoren

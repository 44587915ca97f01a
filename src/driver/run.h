// The run sequence from the command line to the last file.
#pragma once

#include <optional>
#include <string>

#include "base/run_error.h"

namespace talvoren {

// Runs the tool on the command tail its host hands over (POSIX rebuilds it from
// `argv`; Windows takes its own command line), prints the message of the error
// that ended it, if any, and returns its exit code.
int run_talvoren(int argc, const char* const* argv);

// Runs the tool on the command tail `tail`, as run_talvoren does on the tail its
// host hands over (for tests that run it in-process on any host).
int run_tail(const std::string& tail);

// How a run ended: its exit code and the error that ended it, if one did.
struct run_end {
    int code = 0;
    std::optional<run_error> error;
};

// Runs the tool on `tail` as run_tail does, but leaves the error's message
// unprinted: the caller decides where it goes.
run_end run_command_tail(const std::string& tail);

}  // namespace talvoren

// The run sequence from the command line to the last file.
#pragma once

namespace talvoren {

// Runs the tool on the process's arguments (argv[0] is the program) and returns
// the exit code of a run that ends normally; errors end the process in fatal().
int run_talvoren(int argc, const char* const* argv);

}  // namespace talvoren

// Starting the built binary without waiting for it, for tests that run several
// at once or stop one in the middle.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace talvoren::test {

// The binary the guard tests run: the built tool, or the one that the
// environment variable TALVOREN_GUARD_TOOL names (to try a test on another build).
std::string guard_tool();

// Starts `tool` with `args` in `cwd`, standard input from /dev/null and both
// output streams discarded. Returns the process id, or -1.
pid_t start_tool(const std::string& tool, const std::vector<std::string>& args,
                 const std::string& cwd);

// Waits for `pid`; its exit code, or 128 + the signal that ended it.
int wait_tool(pid_t pid);

}  // namespace talvoren::test

// Starting the built binary without waiting for it, for tests that run several
// at once or stop one in the middle. Each host carries it out in its folder of
// the support (a process id on POSIX, a process handle on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvoren::test {

// A started tool: its process id or handle; 0 for none.
using tool_process = std::intptr_t;

// The binary the guard tests run: the built tool, or the one that the
// environment variable TALVOREN_GUARD_TOOL names (to try a test on another build).
std::string guard_tool();

// Starts `tool` with `args` in `cwd` (on Windows with the command tail a POSIX
// host builds from them), standard input from the null device and both output
// streams discarded. Returns the process, or 0 when it cannot start.
tool_process start_tool(const std::string& tool, const std::vector<std::string>& args,
                        const std::string& cwd);

// Ends the process at once, as a crash or a power cut would end it.
void kill_tool(tool_process process);

// Waits for the process (and releases it); its exit code, on POSIX 128 + the
// signal that ended it.
int wait_tool(tool_process process);

}  // namespace talvoren::test

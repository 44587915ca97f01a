// Applying a unified diff to a directory tree with the tools users apply diffs
// with, `git apply` and `patch -p1`, for tests that check a diff gives exactly the
// intended files.
#pragma once

#include <string>
#include <vector>

namespace talvoren::test {

enum class patch_tool { git_apply, patch_p1 };

// "git apply" or "patch -p1", for messages.
const char* patch_tool_name(patch_tool tool);

// Whether the tool's program can be run from the PATH.
bool patch_tool_available(patch_tool tool);

struct apply_result {
    int exit_code = -1;
    std::string output;  // standard output and standard error
};

// Runs `args` (the program looked up on the PATH) in `cwd`, standard input from
// /dev/null, with the environment apply_diff gives the tools; git finds no
// repository above `ceiling`.
apply_result run_program(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& ceiling);

// Writes `diff` to `patch_path` (a file outside `tree_dir`) and applies it with
// `tool` from `tree_dir`, standard input from /dev/null. git runs without system
// or user configuration and finds no repository above the directory that holds
// `patch_path`; patch runs without fuzz, backups or questions.
apply_result apply_diff(patch_tool tool, const std::string& tree_dir, const std::string& patch_path,
                        const std::string& diff);

}  // namespace talvoren::test

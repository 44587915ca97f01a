// The command tail split into its words.
#pragma once

#include <string>
#include <vector>

namespace talvoren {

// Splits `tail` into words by the tool's quoting rules. The result's entry 0 is
// reserved and empty; words follow from entry 1. Its size is arg_count.
std::vector<std::string> split_command_tail(const std::string& tail);

}  // namespace talvoren

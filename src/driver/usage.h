// The banner and the usage text of a call with too few words.
#pragma once

namespace talvoren {

// Writes the banner on standard error when arg_count is below 4.
void show_banner(int arg_count);

// The usage gate: with arg_count below 4 shows banner and usage text, pauses for a
// key when standard input is a terminal, and ends the process with code 0.
void show_usage(int arg_count);

}  // namespace talvoren

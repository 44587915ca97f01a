// The console: the key of the usage pause, and the standard streams.
#pragma once

namespace talvoren {

// Waits for one key, without echo, when standard input is a terminal; returns at
// once otherwise, so that scripts never hang.
void wait_for_key();

// Makes standard output and standard error pass the tool's bytes unchanged (no
// line-end translation where the host's C library would add one).
void prepare_standard_streams();

}  // namespace talvoren

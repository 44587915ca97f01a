// The console key of the usage pause.
#pragma once

namespace talvoren {

// Waits for one key, without echo, when standard input is a terminal; returns at
// once otherwise, so that scripts never hang.
void wait_for_key();

}  // namespace talvoren

// Test hooks of the host file services: further drives, and forgetting what the
// layer learned about directories (for tests that change files behind its back).
#pragma once

#include <string>

#include "fs/host.h"

namespace talvoren {

// Adds drive `letter` (either case) with the host directory `host_root` as its
// root. Without long names, the lfn_* services fail on it and the plain services
// see short names only.
void add_test_drive(char letter, const std::string& host_root, bool long_names);

// Removes every test drive and drops every cached directory listing.
void forget_host_state();

}  // namespace talvoren

// Test hooks of the host file services: further drives, and forgetting what the
// layer learned about directories (for tests that change files behind its back).
#pragma once

#include <cstddef>
#include <string>

#include "fs/host.h"

namespace talvoren {

// Adds drive `letter` (either case) with the host directory `host_root` as its
// root. Without long names, the lfn_* services fail on it and the plain services
// see short names only.
void add_test_drive(char letter, const std::string& host_root, bool long_names);

// Removes every test drive and drops every cached directory listing.
void forget_host_state();

// How many directories the layer has listed on the host since it started, so
// that tests can tell a lookup by exact name from one that named every entry.
std::size_t host_listings_made();

// Closes every handle the host layer holds, as the end of the process would, for
// tests that run the tool in-process up to its end through fatal() and then look
// at the files (on Windows an open handle's sharing shuts others out).
void close_host_handles();

}  // namespace talvoren

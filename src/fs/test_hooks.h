// Test hooks of the host file services, carried out by each host: further
// drives, each a letter the layer maps to a host directory in this process only
// (so that tests running at once never see each other's drives), and forgetting
// what the layer learned (for tests that change files behind its back).
#pragma once

#include <cstddef>
#include <string>

#include "fs/host.h"

namespace talvoren {

// Adds drive `letter` (either case) with the host directory `host_root` (on
// Windows a drive path) as its root. Without long names, the lfn_* services fail
// on it and the plain services take 8.3 names only.
void add_test_drive(char letter, const std::string& host_root, bool long_names);

// Removes every test drive and forgets what the layer learned of the drives
// (its cached directory listings among it).
void forget_host_state();

// How many directories the layer has listed on the host since it started, so
// that tests can tell a lookup by exact name from one that named every entry.
// Carried out by the POSIX host only, whose tests alone ask it.
std::size_t host_listings_made();

}  // namespace talvoren

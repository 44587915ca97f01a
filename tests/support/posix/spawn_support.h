// The guard tests' way of starting the tool is shared by both hosts now
// (support/spawn_support.h); this name stays for tests written against it.
#pragma once

#include "support/spawn_support.h"

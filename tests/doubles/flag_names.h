// The open flags and search masks that tests use most, by name.
#pragma once

#include "fs/file_services.h"

namespace talvoren::test {

// Reading while others may read too, as the tool opens a source or its library.
constexpr int read_shared = open_read | share_deny_write;
// Writing with every other access refused.
constexpr int write_exclusive = open_write | share_deny_all;
// Creating, or emptying, for writing with every other access refused.
constexpr int create_exclusive = write_exclusive | open_create | open_truncate;
// Read and write permission for a file an open creates.
constexpr int permit_read_write = permit_read | permit_write;

// A search for every file (hidden and system ones too), and for every entry.
constexpr unsigned any_file = attr_read_only | attr_hidden | attr_system | attr_archive;
constexpr unsigned any_entry = any_file | attr_directory;

}  // namespace talvoren::test

// Taking DOS paths apart and telling whether a path names an existing file or
// directory. Only the backslash and, after a drive letter, the colon separate.
#pragma once

#include <string>

#include "fs/file_services.h"

namespace talvoren {

enum split_flags : int {
    split_wildcards = 0x01,
    split_extension = 0x02,
    split_name = 0x04,
    split_directory = 0x08,
    split_drive = 0x10,
};

struct split_result {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and including the last backslash
    std::string name;
    std::string extension;  // from the last dot, dot included
};

// Splits `path` into its four parts and returns the split_* flags found.
int split_path(const std::string& path, split_result& out);

// Offset just behind the last backslash or colon of `path`, or 0.
std::size_t name_part(const std::string& path);

// The kinds below are asked of `services`.
// 0 nothing usable (or a wildcard), 1 an existing file, 2 an existing directory.
int path_kind(file_services& services, const std::string& path);
// 0 nothing usable, 1 an existing directory (a root or drive alone included),
// 2 an existing file.
int dir_kind(file_services& services, const std::string& path);
// As path_kind / dir_kind, through the short form where the drive offers long names.
int lfn_path_kind(file_services& services, const std::string& path);
int lfn_dir_kind(file_services& services, const std::string& path);

}  // namespace talvoren

// The wildcard matcher of the file pattern.
#pragma once

namespace talvoren {

// 1 when `name` matches `pattern` (any number of * and ?, ASCII letter case
// ignored, every other byte exact), else 0.
int match_wildcards(const char* pattern, const char* name);

}  // namespace talvoren

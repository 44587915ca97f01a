// git's ignore rules on any input: an ignore file and a path, split at the first
// NUL. Parsing and matching end without fault; a pattern that escapes every
// byte of a name without "/" matches that name exactly.
#include <cstdint>
#include <string>

#include "fs/dos/git_ignore.h"
#include "fuzz_support.h"

using namespace talvoren;
using namespace talvoren::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192)
        return 0;
    byte_source in(data, size);
    const std::string rules = in.until('\0');
    const std::string path = in.until('\0');
    const ignore_list list = parse_ignore_list(rules, "sub/");
    match_ignore_list(list, "sub/" + path, false, false);
    match_ignore_list(list, path, true, true);
    for (const ignore_pattern& pattern : list.patterns) {
        glob_match(pattern.text, path, true, false);
    }
    if (!path.empty() && path.find('/') == std::string::npos &&
        path.find('\0') == std::string::npos) {
        std::string escaped;
        for (char c : path) {
            escaped += '\\';
            escaped += c;
        }
        check(glob_match(escaped, path, true, false), "an escaped name does not match itself");
        check(!glob_match(escaped, path + "x", true, false), "an escaped name matches more");
    }
    return 0;
}

// The wildcard matcher of the file pattern.
#include "fs/dos/wildcards.h"

#include "base/ascii_case.h"

namespace talvoren {

// Greedy matching with a single resume point, the most recent star: when a later
// character fails, that star takes one more character and matching resumes behind
// it. An earlier star never needs retrying, because whatever the later stars
// could reach from an earlier resume point they reach from the later one too.
// So any number of stars costs no store and at most pattern x name steps.
int match_wildcards(const char* pattern, const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    const auto* n = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* star_resume = nullptr;  // pattern just behind the last star
    const unsigned char* star_name = nullptr;    // where that star's run ends now
    while (*n != 0) {
        if (*p == '*') {
            ++p;
            star_resume = p;
            star_name = n;
        } else if (*p != 0 && (*p == '?' || ascii_upper(static_cast<char>(*p)) ==
                                                ascii_upper(static_cast<char>(*n)))) {
            ++p;
            ++n;
        } else if (star_resume != nullptr) {
            p = star_resume;
            n = ++star_name;
        } else {
            return 0;
        }
    }
    while (*p == '*') {
        ++p;
    }
    return *p == 0 ? 1 : 0;
}

}  // namespace talvoren

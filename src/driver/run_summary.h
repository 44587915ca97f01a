// The one line a check (/C) ends with, on standard error: what it found. Quiet
// (/Q), it is left out when nothing would change and no stray tag was found.
#pragma once

#include <cstdint>
#include <string>

namespace talvoren {

struct run_counts {
    std::int64_t completed = 0;  // files whose new text was made
    std::int64_t differ = 0;     // of these, files that would change
    std::int64_t skipped = 0;    // files left alone: no comment style known (/T)
    std::int64_t strays = 0;     // lines with the tag keyword outside a tag
};

// "check: N file(s) would change, M up to date, K stray tag(s)\n", with
// ", S skipped (comment style unknown)" before the line end when `by_language`.
std::string check_summary(const run_counts& counts, bool by_language);

}  // namespace talvoren

/*
 * Builds the closing line of a check from its counters. Files up to date are the completed ones
 * less those that differ: 10 and 3 give 7.
 */
#include "driver/run_summary.h"

namespace talvoren {

std::string check_summary(const run_counts& counts, bool by_language) {
    std::string line = "check: " + std::to_string(counts.differ) + " file(s) would change, " +
                       std::to_string(counts.completed - counts.differ) + " up to date, " +
                       std::to_string(counts.strays) + " stray tag(s)";
    if (by_language) {
        line += ", " + std::to_string(counts.skipped) + " skipped (comment style unknown)";
    }
    return line + "\n";
}

}  // namespace talvoren

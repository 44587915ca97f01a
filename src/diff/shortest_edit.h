// Which lines of two texts a shortest edit script deletes and inserts, found by
// the O(ND) difference algorithm (greedy furthest-reaching paths, searched from
// both ends for the middle snake, so memory stays linear).
//
// Work bounds:
// - One search that has gone `search_cost` edits (default 512) from each end
//   without the two ends meeting splits its region at the furthest point it
//   reached and goes on with both parts. A long run of local edits so costs about
//   2 * search_cost steps per edit, and its hunks stay local.
// - All searches together stop once they have spent `work_budget` steps (by
//   default 16,777,216 + 256 per line of the two texts), a step being one diagonal
//   extended or one pair of lines compared. Every region not yet resolved then
//   becomes one block of deleted and inserted lines.
// Past either bound the result is still a correct edit script, only not a shortest
// one. Time is O(work_budget + lines) and memory O(lines), whatever the texts are.
#pragma once

#include <cstddef>
#include <vector>

namespace talvoren {

// The default work budget for texts of `old_count` and `new_count` lines.
std::size_t default_work_budget(std::size_t old_count, std::size_t new_count);

constexpr std::size_t default_search_cost = 512;

struct edit_limits {
    std::size_t work_budget = 0;                    // steps for the whole script
    std::size_t search_cost = default_search_cost;  // edits from each end in one search
};

// Sets old_changed[i] for every old line the script deletes and new_changed[j] for
// every new line it inserts (both resized to the sequences' lengths); the lines
// left unmarked pair up in order and are equal. Lines are equal when their numbers
// are. Returns true when the script is a shortest one, false when a bound was
// reached.
bool mark_changes(const std::vector<std::size_t>& old_ids, const std::vector<std::size_t>& new_ids,
                  const edit_limits& limits, std::vector<char>& old_changed,
                  std::vector<char>& new_changed);

}  // namespace talvoren

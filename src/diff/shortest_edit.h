// Which lines of two texts a shortest edit script deletes and inserts, found by
// the O(ND) difference algorithm (greedy furthest-reaching paths, searched from
// both ends for the middle snake, so memory stays linear).
//
// Work bound: the search counts one step for every diagonal it extends and every
// pair of lines it compares, and stops once it has spent `work_budget` steps (by
// default 16,777,216 + 256 per line of the two texts, after the common head and
// tail are taken off). Every region not yet resolved then becomes one block of
// deleted and inserted lines: the result is still a correct edit script, only not
// a shortest one. So time is O(budget + lines) and memory O(lines), whatever the
// texts are.
#pragma once

#include <cstddef>
#include <vector>

namespace talvoren {

// The default work budget for texts of `old_count` and `new_count` lines.
std::size_t default_work_budget(std::size_t old_count, std::size_t new_count);

// Sets old_changed[i] for every old line the script deletes and new_changed[j] for
// every new line it inserts (both resized to the sequences' lengths); the lines
// left unmarked pair up in order and are equal. Lines are equal when their numbers
// are. Returns true when the script is a shortest one, false when the budget ran
// out and some region was replaced whole.
bool mark_changes(const std::vector<std::size_t>& old_ids, const std::vector<std::size_t>& new_ids,
                  std::size_t work_budget, std::vector<char>& old_changed,
                  std::vector<char>& new_changed);

}  // namespace talvoren

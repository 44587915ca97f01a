#include "diff/shortest_edit.h"

#include <cstdint>
#include <limits>

namespace talvoren {

namespace {

using index = std::ptrdiff_t;

constexpr std::size_t fixed_budget = std::size_t{1} << 24;
constexpr std::size_t budget_per_line = 256;

// The state of one comparison. Diagonal k holds the points with x - y == k; the
// two arrays keep, per diagonal, the furthest x reached from the start (forward)
// and the smallest x reached from the end (backward).
struct search {
    const std::size_t* a = nullptr;
    const std::size_t* b = nullptr;
    char* a_changed = nullptr;
    char* b_changed = nullptr;
    std::vector<index> forward_store;
    std::vector<index> backward_store;
    index* fd = nullptr;  // forward_store indexed by diagonal
    index* bd = nullptr;  // backward_store indexed by diagonal
    std::size_t work = 0;
    std::size_t budget = 0;
    std::size_t search_cost = 0;
    bool shortest = true;
};

struct point {
    index x;
    index y;
};

enum class split_kind { met, cut, spent };

// The point of the latest paths, forward or backward, that lies furthest from the
// end it started at, counted in lines of both sides; (-1, -1) when none is inside
// the box.
point furthest_point(const search& s, index xoff, index xlim, index yoff, index ylim, index fmin,
                     index fmax, index bmin, index bmax) {
    point best{-1, -1};
    index best_progress = 0;
    auto consider = [&](index x, index d, bool forward) {
        const index y = x - d;
        if (x < xoff || x > xlim || y < yoff || y > ylim)
            return;
        const index progress = forward ? x - xoff + y - yoff : xlim - x + ylim - y;
        if (progress > best_progress) {
            best_progress = progress;
            best = {x, y};
        }
    };
    for (index d = fmin; d <= fmax; d += 2)
        consider(s.fd[d], d, true);
    for (index d = bmin; d <= bmax; d += 2)
        consider(s.bd[d], d, false);
    return best;
}

// Finds a point on a shortest path from (xoff, yoff) to (xlim, ylim), about half
// its cost from either end, where the forward and backward searches meet (met).
// After search_cost edits from each end without meeting it gives the furthest
// point reached instead (cut); once the budget is spent it gives up (spent). Both
// ranges are non-empty and their first and last lines differ.
split_kind find_middle(search& s, index xoff, index xlim, index yoff, index ylim, point& middle) {
    index* const fd = s.fd;
    index* const bd = s.bd;
    const index dmin = xoff - ylim;
    const index dmax = xlim - yoff;
    const index fmid = xoff - yoff;
    const index bmid = xlim - ylim;
    index fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    // With an odd difference of the two start diagonals the paths can first meet
    // on a forward step, otherwise on a backward one.
    const bool odd = ((fmid - bmid) & 1) != 0;
    constexpr index forward_none = -1;
    constexpr index backward_none = std::numeric_limits<index>::max();
    fd[fmid] = xoff;
    bd[bmid] = xlim;
    for (std::size_t cost = 1;; ++cost) {
        // One more edit forward: the diagonals in reach widen by one on each side
        // while they stay inside the box; the slot beyond gets a value that loses.
        if (fmin > dmin) {
            fd[--fmin - 1] = forward_none;
        } else {
            ++fmin;
        }
        if (fmax < dmax) {
            fd[++fmax + 1] = forward_none;
        } else {
            --fmax;
        }
        for (index d = fmax; d >= fmin; d -= 2) {
            const index from_left = fd[d - 1];
            const index from_above = fd[d + 1];
            const index start = from_left < from_above ? from_above : from_left + 1;
            index x = start;
            index y = x - d;
            while (x < xlim && y < ylim && s.a[x] == s.b[y]) {
                ++x;
                ++y;
            }
            s.work += static_cast<std::size_t>(x - start) + 1;
            fd[d] = x;
            if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
                middle = {x, y};
                return split_kind::met;
            }
        }
        // One more edit backward, the mirror image.
        if (bmin > dmin) {
            bd[--bmin - 1] = backward_none;
        } else {
            ++bmin;
        }
        if (bmax < dmax) {
            bd[++bmax + 1] = backward_none;
        } else {
            --bmax;
        }
        for (index d = bmax; d >= bmin; d -= 2) {
            const index from_below = bd[d - 1];
            const index from_right = bd[d + 1];
            const index start = from_below < from_right ? from_below : from_right - 1;
            index x = start;
            index y = x - d;
            while (x > xoff && y > yoff && s.a[x - 1] == s.b[y - 1]) {
                --x;
                --y;
            }
            s.work += static_cast<std::size_t>(start - x) + 1;
            bd[d] = x;
            if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
                middle = {x, y};
                return split_kind::met;
            }
        }
        if (s.work > s.budget)
            return split_kind::spent;
        if (cost >= s.search_cost) {
            middle = furthest_point(s, xoff, xlim, yoff, ylim, fmin, fmax, bmin, bmax);
            return split_kind::cut;
        }
    }
}

void mark_range(char* changed, index from, index to) {
    for (index i = from; i < to; ++i)
        changed[i] = 1;
}

// Marks the changes between a[xoff, xlim) and b[yoff, ylim). The smaller part of
// each split is compared by a call and the larger one by the loop, so the stack
// stays about log2 of the lines deep.
void compare(search& s, index xoff, index xlim, index yoff, index ylim) {
    for (;;) {
        while (xoff < xlim && yoff < ylim && s.a[xoff] == s.b[yoff]) {
            ++xoff;
            ++yoff;
        }
        while (xoff < xlim && yoff < ylim && s.a[xlim - 1] == s.b[ylim - 1]) {
            --xlim;
            --ylim;
        }
        if (xoff == xlim || yoff == ylim) {
            mark_range(s.a_changed, xoff, xlim);
            mark_range(s.b_changed, yoff, ylim);
            return;
        }
        point middle{-1, -1};
        const split_kind kind =
            s.work <= s.budget ? find_middle(s, xoff, xlim, yoff, ylim, middle) : split_kind::spent;
        // A split must lie inside the box and leave both parts smaller than the
        // whole; anything else (or a spent budget) makes the region one replacement.
        const index before = middle.x - xoff + middle.y - yoff;
        const index after = xlim - middle.x + ylim - middle.y;
        const bool inside = middle.x >= xoff && middle.x <= xlim && middle.y >= yoff &&
                            middle.y <= ylim && before > 0 && after > 0;
        if (kind != split_kind::met)
            s.shortest = false;
        if (kind == split_kind::spent || !inside) {
            s.shortest = false;
            mark_range(s.a_changed, xoff, xlim);
            mark_range(s.b_changed, yoff, ylim);
            return;
        }
        if (before <= after) {
            compare(s, xoff, middle.x, yoff, middle.y);
            xoff = middle.x;
            yoff = middle.y;
        } else {
            compare(s, middle.x, xlim, middle.y, ylim);
            xlim = middle.x;
            ylim = middle.y;
        }
    }
}

}  // namespace

std::size_t default_work_budget(std::size_t old_count, std::size_t new_count) {
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (old_count > limit - new_count)
        return limit;
    const std::size_t lines = old_count + new_count;
    if (lines > (limit - fixed_budget) / budget_per_line)
        return limit;
    return fixed_budget + budget_per_line * lines;
}

bool mark_changes(const std::vector<std::size_t>& old_ids, const std::vector<std::size_t>& new_ids,
                  const edit_limits& limits, std::vector<char>& old_changed,
                  std::vector<char>& new_changed) {
    old_changed.assign(old_ids.size(), 0);
    new_changed.assign(new_ids.size(), 0);
    const index n = static_cast<index>(old_ids.size());
    const index m = static_cast<index>(new_ids.size());
    search s;
    s.a = old_ids.data();
    s.b = new_ids.data();
    s.a_changed = old_changed.data();
    s.b_changed = new_changed.data();
    s.budget = limits.work_budget;
    s.search_cost = limits.search_cost == 0 ? 1 : limits.search_cost;
    // Diagonals run from -m to n; one slot more on each side for the values that lose.
    const std::size_t diagonals = old_ids.size() + new_ids.size() + 3;
    s.forward_store.resize(diagonals);
    s.backward_store.resize(diagonals);
    s.fd = s.forward_store.data() + m + 1;
    s.bd = s.backward_store.data() + m + 1;
    compare(s, 0, n, 0, m);
    return s.shortest;
}

}  // namespace talvoren

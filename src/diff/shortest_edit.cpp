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
    bool shortest = true;
};

struct point {
    index x;
    index y;
};

// Finds a point on a shortest path from (xoff, yoff) to (xlim, ylim), about half
// its cost from either end, where the forward and backward searches meet. Both
// ranges are non-empty and their first and last lines differ. Returns false once
// the budget is spent.
bool find_middle(search& s, index xoff, index xlim, index yoff, index ylim, point& middle) {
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
    for (;;) {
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
                return true;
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
                return true;
            }
        }
        if (s.work > s.budget)
            return false;
    }
}

void mark_range(char* changed, index from, index to) {
    for (index i = from; i < to; ++i)
        changed[i] = 1;
}

// Marks the changes between a[xoff, xlim) and b[yoff, ylim). Each split halves the
// cost of what is left, so the recursion is about log2 of the edit count deep.
void compare(search& s, index xoff, index xlim, index yoff, index ylim) {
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
    point middle{0, 0};
    const bool found = s.work <= s.budget && find_middle(s, xoff, xlim, yoff, ylim, middle);
    // A split must lie inside the box and leave both parts smaller than the whole;
    // anything else (or a spent budget) makes the region one replacement.
    const bool inside = middle.x >= xoff && middle.x <= xlim && middle.y >= yoff &&
                        middle.y <= ylim && middle.x - xoff + middle.y - yoff > 0 &&
                        xlim - middle.x + ylim - middle.y > 0;
    if (!found || !inside) {
        s.shortest = false;
        mark_range(s.a_changed, xoff, xlim);
        mark_range(s.b_changed, yoff, ylim);
        return;
    }
    compare(s, xoff, middle.x, yoff, middle.y);
    compare(s, middle.x, xlim, middle.y, ylim);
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
                  std::size_t work_budget, std::vector<char>& old_changed,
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
    s.budget = work_budget;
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

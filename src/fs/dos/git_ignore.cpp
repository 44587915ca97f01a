// The glob follows git's own matcher step by step, its early exits included
// (a "*" that cannot reach past a slash gives up the whole match), so that
// every pattern means what git makes of it, malformed ones too.
#include "fs/dos/git_ignore.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace talvoren {

namespace {

using uchar = unsigned char;

// Zero is the only success, and the two aborts tell the stars further out how far to give up.
// glob_abort_all ends a star loop at once, while glob_abort_to_starstar is passed up until a run
// of stars that may cross slashes goes on from there.
enum : int {
    glob_matched = 0,
    glob_no_match = 1,
    glob_abort_all = -1,
    glob_abort_to_starstar = -2
};

bool is_upper(uchar c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(uchar c) { return c >= 'a' && c <= 'z'; }
bool is_digit(uchar c) { return c >= '0' && c <= '9'; }
bool is_alpha(uchar c) { return is_upper(c) || is_lower(c); }
bool is_alnum(uchar c) { return is_alpha(c) || is_digit(c); }
bool is_print(uchar c) { return c >= 0x20 && c <= 0x7e; }
bool is_space(uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_graph(uchar c) { return is_print(c) && c != ' '; }
bool is_punct(uchar c) { return is_graph(c) && !is_alnum(c); }
bool is_xdigit(uchar c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
uchar to_lower(uchar c) { return is_upper(c) ? static_cast<uchar>(c - 'A' + 'a') : c; }
uchar to_upper(uchar c) { return is_lower(c) ? static_cast<uchar>(c - 'a' + 'A') : c; }

// These are the bytes match_from gives a meaning of their own, so a literal skip or prefix
// comparison must stop at them. "]" is ordinary outside a bracket.
bool is_glob_special(uchar c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Whether `t` belongs to the named class (`name` of `length` bytes); false in
// `known` for a name that is no class.
bool in_class(const uchar* name, std::size_t length, uchar t, bool fold, bool& known) {
    const auto is = [&](const char* class_name) {
        return std::strlen(class_name) == length && std::memcmp(name, class_name, length) == 0;
    };
    known = true;
    if (is("alnum"))
        return is_alnum(t);
    if (is("alpha"))
        return is_alpha(t);
    if (is("blank"))
        return t == ' ' || t == '\t';
    if (is("cntrl"))
        return t < 0x20 || t == 0x7f;
    if (is("digit"))
        return is_digit(t);
    if (is("graph"))
        return is_graph(t);
    if (is("lower"))
        return is_lower(t) || (fold && is_upper(t));
    if (is("print"))
        return is_print(t);
    if (is("punct"))
        return is_punct(t);
    if (is("space"))
        return is_space(t);
    // With `fold` the text byte arrives in lower case, so without the second test [[:upper:]]
    // would match no letter at all.
    if (is("upper"))
        return is_upper(t) || (fold && is_lower(t));
    if (is("xdigit"))
        return is_xdigit(t);
    known = false;
    return false;
}

// A bracket expression at `p` (on its "["), tried on `t`; `p` is left on its
// closing "]". glob_matched, glob_no_match, or glob_abort_all when malformed.
int match_bracket(const uchar*& p, uchar t, bool fold) {
    uchar p_ch = *++p;
    if (p_ch == '^') {
        p_ch = '!';
    }
    const bool negated = p_ch == '!';
    if (negated) {
        p_ch = *++p;
    }
    uchar prev_ch = 0;
    bool matched = false;
    // The body runs before "]" is looked for, so a "]" in first place is a member: "[]a]" holds
    // "]" and "a".
    do {
        if (p_ch == 0) {
            return glob_abort_all;
        }
        if (p_ch == '\\') {
            p_ch = *++p;
            if (p_ch == 0) {
                return glob_abort_all;
            }
            if (t == (fold ? to_lower(p_ch) : p_ch)) {
                matched = true;
            }
        } else if (p_ch == '-' && prev_ch != 0 && p[1] != 0 && p[1] != ']') {
            // A "-" makes a range only between two members; in "[a-]" and "[-a]" it stands for
            // itself.
            p_ch = *++p;
            if (p_ch == '\\') {
                p_ch = *++p;
                if (p_ch == 0) {
                    return glob_abort_all;
                }
            }
            if (t <= p_ch && t >= prev_ch) {
                matched = true;
            } else if (fold && is_lower(t)) {
                // `t` is already in lower case but the ends of the range are not: for "[A-F]" and
                // "c" the first test fails, yet "C" lies within.
                const uchar upper = to_upper(t);
                if (upper <= p_ch && upper >= prev_ch) {
                    matched = true;
                }
            }
            p_ch = 0;  // a range is no start of the next one
        } else if (p_ch == '[' && p[1] == ':') {
            const uchar* name = p += 2;
            // For "[[:alpha:]]" the scan stops on the first "]" with p - name at 6, so the name is
            // 5 bytes long.
            while ((p_ch = *p) != 0 && p_ch != ']') {
                ++p;
            }
            if (p_ch == 0) {
                return glob_abort_all;
            }
            if (p - name < 1 || p[-1] != ':') {
                // No ":]": the "[" is an ordinary member.
                p = name - 2;
                p_ch = '[';
                if (t == p_ch) {
                    matched = true;
                }
                // In a do loop `continue` still runs the condition, which makes "[" the start of a
                // possible range and steps on to the ":".
                continue;
            }
            bool known = false;
            if (in_class(name, static_cast<std::size_t>(p - name - 1), t, fold, known)) {
                matched = true;
            }
            if (!known) {
                return glob_abort_all;
            }
            p_ch = 0;
        } else if (t == (fold ? to_lower(p_ch) : p_ch)) {
            matched = true;
        }
    } while (prev_ch = p_ch, (p_ch = *++p) != ']');
    return matched != negated ? glob_matched : glob_no_match;
}

// Each run of stars goes one level deeper; a pattern of more runs than any real
// one holds matches nothing, so that no pattern can exhaust the stack.
constexpr int max_star_depth = 64;

// One match: its settings and the answers of the tries that stars nested in
// stars make, by pattern and text position. The answer of a try depends on the
// two positions alone, so each is worked out once, which keeps patterns of many
// stars from taking time exponential in their number.
struct glob_run {
    const uchar* pattern_start;
    const uchar* text_start;
    std::size_t text_length;
    bool pathname;
    bool fold;
    std::unordered_map<std::uint64_t, int> tried;
};

int match_from(glob_run& run, const uchar* p, const uchar* text, int depth);

// The tries made from depth 0 each start at a different pair of positions, so only deeper ones can
// recur and are kept. A pattern with one run of stars leaves the map empty.
int try_at(glob_run& run, const uchar* p, const uchar* text, int depth) {
    if (depth < 2) {
        return match_from(run, p, text, depth);
    }
    // Text offsets run from 0 to text_length, the NUL included, so each pattern offset gets a row
    // of text_length + 1 keys. With a text of 9 bytes, pattern offset 3 and text offset 4 give 3 *
    // 10 + 4 = 34.
    const std::uint64_t key =
        static_cast<std::uint64_t>(p - run.pattern_start) * (run.text_length + 1) +
        static_cast<std::uint64_t>(text - run.text_start);
    const auto known = run.tried.find(key);
    if (known != run.tried.end()) {
        return known->second;
    }
    const int result = match_from(run, p, text, depth);
    run.tried.emplace(key, result);
    return result;
}

// Each turn of the loop matches one pattern element against one text byte. A case that goes on
// must leave `p` on the last byte of its element, as `continue` steps both pointers. Only a run of
// stars leaves the switch; it tries the rest of the pattern through try_at, one level deeper.
int match_from(glob_run& run, const uchar* p, const uchar* text, int depth) {
    if (depth > max_star_depth) {
        return glob_abort_all;
    }
    const bool pathname = run.pathname;
    const bool fold = run.fold;
    const uchar* const pattern = p;
    for (uchar p_ch; (p_ch = *p) != 0; ++text, ++p) {
        uchar t_ch = *text;
        // The pattern still needs a byte and the text has none; an outer star that took more would
        // leave even less, so the search ends. A "*" is let through, since it can match nothing:
        // "a*" fits "a".
        if (t_ch == 0 && p_ch != '*') {
            return glob_abort_all;
        }
        if (fold) {
            t_ch = to_lower(t_ch);
            p_ch = to_lower(p_ch);
        }
        switch (p_ch) {
            case '\\':
                // The next character stands for itself (none: no match).
                p_ch = *++p;
                // After a trailing backslash p_ch is 0 and t_ch is not, so this returns before the
                // loop can step past the pattern's end.
                if (t_ch != p_ch) {
                    return glob_no_match;
                }
                continue;
            default:
                if (t_ch != p_ch) {
                    return glob_no_match;
                }
                continue;
            case '?':
                if (pathname && t_ch == '/') {
                    return glob_no_match;
                }
                continue;
            case '[': {
                const int result = match_bracket(p, t_ch, fold);
                if (result != glob_matched) {
                    return result;
                }
                if (pathname && t_ch == '/') {
                    return glob_no_match;
                }
                continue;
            }
            case '*':
                break;
        }
        // A run of stars.
        bool match_slash;
        if (*++p == '*') {
            const uchar* before = p - 2;
            while (*++p == '*') {
            }
            if ((before < pattern || *before == '/') &&
                (*p == 0 || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
                // "**/" may match no directory at all.
                if (p[0] == '/' && try_at(run, p + 1, text, depth + 1) == glob_matched) {
                    return glob_matched;
                }
                match_slash = true;
            } else {
                // Stars that are not a whole component act as a single one: "a**b" does not match
                // "a/b" in a path.
                match_slash = !pathname;
            }
        } else {
            match_slash = !pathname;
        }
        if (*p == 0) {
            // A trailing "*" matches the rest unless a slash is in it.
            if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/') != nullptr) {
                return glob_no_match;
            }
            return glob_matched;
        }
        if (!match_slash && *p == '/') {
            // One star and a slash: the rest of this component.
            const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
            if (slash == nullptr) {
                return glob_no_match;
            }
            text = reinterpret_cast<const uchar*>(slash);
            continue;  // the slash is matched by the loop
        }
        for (;;) {
            // The rest of the pattern does not start with a star, so it needs at least one more
            // byte.
            if (t_ch == 0) {
                break;
            }
            if (!is_glob_special(*p)) {
                // Skip ahead to the next place the literal after the stars fits.
                const uchar literal = fold ? to_lower(*p) : *p;
                // Without match_slash the search ends at the next slash, which the star cannot
                // take. The literal is not "/" in that case, so stopping on one fails the test
                // below.
                while ((t_ch = *text) != 0 && (match_slash || t_ch != '/')) {
                    if (fold) {
                        t_ch = to_lower(t_ch);
                    }
                    if (t_ch == literal) {
                        break;
                    }
                    ++text;
                }
                if (t_ch != literal) {
                    return glob_no_match;
                }
            }
            const int matched = try_at(run, p, text, depth + 1);
            // A match or glob_abort_all goes straight up. glob_abort_to_starstar goes up too,
            // unless this run may cross slashes: then it is the one that tries further on.
            if (matched != glob_no_match) {
                if (!match_slash || matched != glob_abort_to_starstar) {
                    return matched;
                }
            } else if (!match_slash && t_ch == '/') {
                // "*[x]" on "a/x" in a path: "[x]" fails at "a" and at "/", which the star cannot
                // take, so later places are not tried.
                return glob_abort_to_starstar;
            }
            t_ch = *++text;
            if (fold) {
                t_ch = to_lower(t_ch);
            }
        }
        return glob_abort_all;
    }
    // Text left over is a plain no match, so that an outer star can try a later place: "*a" on
    // "aba" fails at the first "a" and matches at the last.
    return *text != 0 ? glob_no_match : glob_matched;
}

// Whether the NUL-terminated `text` (of `length` bytes) matches `pattern`.
bool matches(const char* pattern, const char* text, std::size_t length, bool pathname, bool fold) {
    glob_run run{reinterpret_cast<const uchar*>(pattern),
                 reinterpret_cast<const uchar*>(text),
                 length,
                 pathname,
                 fold,
                 {}};
    return match_from(run, run.pattern_start, run.text_start, 0) == glob_matched;
}

bool equal_bytes(const char* a, const char* b, std::size_t n, bool fold) {
    for (std::size_t i = 0; i < n; ++i) {
        uchar x = static_cast<uchar>(a[i]);
        uchar y = static_cast<uchar>(b[i]);
        if (fold) {
            x = to_lower(x);
            y = to_lower(y);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::size_t literal_length(const std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && !is_glob_special(static_cast<uchar>(text[n]))) {
        ++n;
    }
    return n;
}

// Trailing blanks are dropped unless a backslash escapes the one before them.
void trim_trailing_blanks(std::string& line) {
    std::size_t keep = line.size();
    bool in_blanks = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (!in_blanks) {
                keep = i;
                in_blanks = true;
            }
            continue;
        }
        if (c == '\\') {
            // The escaped byte is passed over, so a space there starts no run: "a\" followed by
            // two spaces loses only the last one.
            ++i;
            if (i >= line.size()) {
                return;  // a lone trailing backslash: nothing is trimmed
            }
        }
        in_blanks = false;
    }
    if (in_blanks) {
        line.resize(keep);
    }
}

void add_pattern(const std::string& line, ignore_list& list) {
    ignore_pattern pattern;
    std::size_t at = 0;
    if (!line.empty() && line[0] == '!') {
        pattern.negative = true;
        at = 1;
    }
    std::string text = line.substr(at);
    // Measured before the trailing slash goes and therefore capped below: "build/" has 6 plain
    // bytes, its text "build" only 5.
    const std::size_t literal = literal_length(text);
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
        pattern.directory = true;
    }
    if (text.empty()) {
        return;  // matches no path
    }
    // Looked for after the trailing slash is gone, so "build/" fits at any depth, while "/build"
    // and "a/b" are tied to the list's base.
    pattern.base_name = text.find('/') == std::string::npos;
    pattern.literal = literal < text.size() ? literal : text.size();
    pattern.text = std::move(text);
    list.patterns.push_back(std::move(pattern));
}

bool matches_path(const ignore_pattern& pattern, const std::string& base, const std::string& path,
                  bool fold) {
    const char* p = pattern.text.c_str();
    std::size_t length = pattern.text.size();
    std::size_t literal = pattern.literal;
    // A leading slash only ties the pattern to the base and is no part of the path. It is an
    // ordinary byte, so `literal` is at least 1 here and cannot wrap.
    if (*p == '/') {
        ++p;
        --length;
        --literal;
    }
    // `base` ends in "/" unless empty; the path must lie below it.
    const std::size_t base_length = base.empty() ? 0 : base.size() - 1;
    // The size is tested first, so path[base_length] exists. For the base "dir/sub/" base_length
    // is 7, and "dir/sub/a.c" leaves the name "a.c".
    if (path.size() < base_length + 1 || (base_length != 0 && path[base_length] != '/') ||
        !equal_bytes(path.c_str(), base.c_str(), base_length, fold)) {
        return false;
    }
    const char* name = path.c_str() + (base_length != 0 ? base_length + 1 : 0);
    std::size_t name_length = path.size() - (base_length != 0 ? base_length + 1 : 0);
    if (literal != 0) {
        if (literal > name_length || !equal_bytes(p, name, literal, fold)) {
            return false;
        }
        p += literal;
        length -= literal;
        name += literal;
        name_length -= literal;
        if (length == 0 && name_length == 0) {
            return true;
        }
    }
    return matches(p, name, name_length, true, fold);
}

}  // namespace

bool glob_match(const std::string& pattern, const std::string& text, bool pathname, bool fold) {
    return matches(pattern.c_str(), text.c_str(), text.size(), pathname, fold);
}

ignore_list parse_ignore_list(const std::string& text, const std::string& base) {
    ignore_list list;
    list.base = base;
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Tested before anything is trimmed, so a "#" after a space begins a pattern, as does an
        // escaped one.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The CR must go before the blanks are trimmed, or spaces in front of it would not be
        // trailing. A line of CR alone becomes empty, and add_pattern drops it.
        if (line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t nul = line.find('\0');
        if (nul != std::string::npos) {
            line.resize(nul);
        }
        trim_trailing_blanks(line);
        add_pattern(line, list);
    }
    return list;
}

ignore_verdict match_ignore_list(const ignore_list& list, const std::string& path,
                                 bool is_directory, bool fold) {
    const std::size_t slash = path.rfind('/');
    const std::string base_name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Runs from the last pattern to the first, so a later line overrides an earlier one: "*.log"
    // followed by "!keep.log" gives `kept` for "keep.log".
    for (std::size_t i = list.patterns.size(); i-- > 0;) {
        const ignore_pattern& pattern = list.patterns[i];
        if (pattern.directory && !is_directory) {
            continue;
        }
        // A base-name pattern is not checked against `list.base`, so the list must come from the
        // directory of `path` or one above it.
        const bool matched = pattern.base_name ? glob_match(pattern.text, base_name, false, fold)
                                               : matches_path(pattern, list.base, path, fold);
        if (matched) {
            return pattern.negative ? ignore_verdict::kept : ignore_verdict::ignored;
        }
    }
    return ignore_verdict::no_match;
}

bool is_ignored(const std::vector<const ignore_list*>& lists, const std::string& path,
                bool is_directory, bool fold) {
    // The first list with a verdict decides, `kept` included, so a "!" pattern in a deeper file
    // overrides an outer one.
    for (const ignore_list* list : lists) {
        const ignore_verdict verdict = match_ignore_list(*list, path, is_directory, fold);
        if (verdict != ignore_verdict::no_match) {
            return verdict == ignore_verdict::ignored;
        }
    }
    return false;
}

}  // namespace talvoren

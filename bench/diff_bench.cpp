// Times the unified diff of generated texts: a large file with scattered changes,
// totally different files (where the work bound ends the search), a file of few
// distinct lines, a file with CR line ends only, and equal texts. Prints the best
// of several runs, the diff's size and whether the script is a shortest one.
//
// Use: diff_bench [megabytes of the large file, default 10] [runs, default 5]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diff/unified_diff.h"

namespace {

using namespace talvoren;

// A fixed pseudo-random sequence, so every run diffs the same bytes.
struct generator {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

// Lines of 10 to 89 characters of source-like text, `line_end` after each, up to
// `bytes` in all; every line holds its number, so lines seldom repeat.
std::string make_text(std::size_t bytes, std::uint32_t seed, const std::string& line_end) {
    generator g{seed};
    std::string text;
    text.reserve(bytes + 128);
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        const std::size_t length = 10 + g.next() % 80;
        std::string line = std::to_string(n) + ":" + std::to_string(seed) + " ";
        while (line.size() < length)
            line += static_cast<char>('a' + g.next() % 26);
        text += line;
        text += line_end;
    }
    return text;
}

// `text` with `count` changes at scattered lines: a line replaced, a line
// inserted or a line deleted, in turn.
std::string scatter_changes(const std::string& text, int count, std::uint32_t seed) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    generator g{seed};
    std::vector<std::size_t> chosen;
    for (int i = 0; i < count && !starts.empty(); ++i)
        chosen.push_back(g.next() % starts.size());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::string out;
    out.reserve(text.size() + 64 * chosen.size());
    std::size_t copied = 0;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t begin = starts[chosen[k]];
        const std::size_t end = chosen[k] + 1 < starts.size() ? starts[chosen[k] + 1] : text.size();
        out.append(text, copied, begin - copied);
        if (k % 3 == 0)
            out += "replaced line " + std::to_string(k) + "\n";
        if (k % 3 == 1)
            out += "inserted line " + std::to_string(k) + "\n" + text.substr(begin, end - begin);
        copied = end;  // k % 3 == 2: deleted
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Source-like text of few distinct lines (braces, blank lines, a handful of
// statements), where many diagonals of the search carry long matches.
std::string make_repetitive(std::size_t bytes, std::uint32_t seed) {
    static const char* const pool[] = {"{\n",        "}\n",          "\n",    "    return 0;\n",
                                       "    x++;\n", "    break;\n", "  }\n", "// --\n"};
    generator g{seed};
    std::string text;
    while (text.size() < bytes)
        text += pool[g.next() % 8];
    return text;
}

void run_case(const char* name, const std::string& old_text, const std::string& new_text,
              int runs) {
    double best = 1e30;
    std::size_t size = 0;
    bool shortest = true;
    for (int r = 0; r < runs; ++r) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        const diff_outcome outcome =
            append_unified_diff({"a/file", "b/file", old_text, new_text, false}, out);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        size = out.size();
        shortest = outcome.shortest;
    }
    std::printf("%-44s %7.2f MB + %7.2f MB  %9.1f ms  diff %10zu bytes  %s\n", name,
                static_cast<double>(old_text.size()) / 1e6,
                static_cast<double>(new_text.size()) / 1e6, best * 1e3, size,
                shortest ? "shortest script" : "a bound was reached");
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto large = static_cast<std::size_t>(megabytes * 1e6);
    const std::size_t small = large / 10;

    const std::string big = make_text(large, 1, "\n");
    run_case("equal texts", big, big, runs);
    run_case("100 scattered changes", big, scatter_changes(big, 100, 7), runs);
    run_case("1,000 scattered changes", big, scatter_changes(big, 1000, 8), runs);
    const std::string big_crlf = make_text(large, 1, "\r\n");
    run_case("100 scattered changes, CR LF", big_crlf, scatter_changes(big_crlf, 100, 7), runs);
    run_case("totally different (1/10 size)", make_text(small, 2, "\n"), make_text(small, 3, "\n"),
             runs);
    run_case("totally different (full size)", big, make_text(large, 3, "\n"), runs);
    const std::string repetitive = make_repetitive(small, 4);
    run_case("few distinct lines, 100 changes (1/10)", repetitive,
             scatter_changes(repetitive, 100, 9), runs);
    const std::string cr = make_text(large, 5, "\r");
    std::string cr_changed = cr;
    cr_changed[cr.size() / 2] = '#';
    run_case("CR line ends only (one line), one byte", cr, cr_changed, runs);
    return 0;
}

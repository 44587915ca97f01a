// The wildcard matcher against a plain dynamic-programming matcher over the
// same rules: `*` any run, `?` any one byte, ASCII letters in either case.
#include <cstdint>
#include <string>
#include <vector>

#include "fs/dos/wildcards.h"
#include "fuzz_support.h"

using namespace talvoren;
using namespace talvoren::fuzz;

namespace {

unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool reference_match(const std::string& pattern, const std::string& name) {
    const std::size_t p = pattern.size();
    const std::size_t n = name.size();
    // row[j]: the pattern's first i characters match the name's first j.
    std::vector<char> row(n + 1, 0);
    row[0] = 1;
    for (std::size_t i = 1; i <= p; ++i) {
        const unsigned char c = static_cast<unsigned char>(pattern[i - 1]);
        std::vector<char> next(n + 1, 0);
        next[0] = c == '*' && row[0];
        for (std::size_t j = 1; j <= n; ++j) {
            const unsigned char d = static_cast<unsigned char>(name[j - 1]);
            if (c == '*') {
                next[j] = row[j] || next[j - 1];
            } else {
                next[j] = row[j - 1] && (c == '?' || fold(c) == fold(d));
            }
        }
        row.swap(next);
    }
    return row[n] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;  // the reference is quadratic
    byte_source in(data, size);
    const std::string pattern = in.until('\0');
    const std::string name = in.until('\0');
    const int got = match_wildcards(pattern.c_str(), name.c_str());
    check(got == 0 || got == 1, "match_wildcards answers neither 0 nor 1");
    check((got == 1) == reference_match(pattern, name), "match differs from the reference");
    return 0;
}

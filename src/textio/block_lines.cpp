#include "textio/block_lines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvoren {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Position of the last byte `c` among the `n` bytes at `p`, or npos.
std::size_t last_byte(const char* p, std::size_t n, char c) {
#if defined(__GLIBC__)
    const void* hit = memrchr(p, c, n);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : npos;
#else
    while (n > 0) {
        --n;
        if (p[n] == c) {
            return n;
        }
    }
    return npos;
#endif
}

// Position just behind the last line end that lies wholly in p[from, to), or
// npos. In CR LF mode only an LF with a CR directly in front of it ends a line.
std::size_t end_of_last_line(const line_reader& reader, const char* p, std::size_t from,
                             std::size_t to) {
    if (reader.crlf == 0) {
        const std::size_t at = last_byte(p + from, to - from, reader.line_end);
        return at == npos ? npos : from + at + 1;
    }
    while (to > from + 1) {
        const std::size_t at = last_byte(p + from + 1, to - from - 1, '\n');
        if (at == npos) {
            return npos;
        }
        const std::size_t lf = from + 1 + at;
        if (p[lf - 1] == '\r') {
            return lf + 1;
        }
        to = lf;  // a lone LF is text: look below it
    }
    return npos;
}

}  // namespace

std::string_view held_bytes(const line_reader& reader) {
    return std::string_view(reader.buffer.data() + reader.start,
                            static_cast<std::size_t>(reader.held));
}

void skip_held(line_reader& reader, std::size_t count) {
    const auto n =
        static_cast<std::int32_t>(std::min(count, static_cast<std::size_t>(reader.held)));
    reader.start += n;
    reader.held -= n;
    reader.next_offset = reader.file_pos - reader.held;
}

std::size_t find_text(std::string_view text, std::string_view needle) {
    const std::size_t k = needle.size();
    if (k < 2 || text.size() < k) {
        return text.find(needle);
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    // Candidates are the places where the needle's first and last bytes both
    // stand; only those are compared in full. 64 bytes a round, one test for all.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    const char* p = text.data();
    auto candidates = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + k - 1));
        return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last));
    };
    for (; i + 64 + k - 1 <= text.size(); i += 64) {
        const __m128i m0 = candidates(i);
        const __m128i m1 = candidates(i + 16);
        const __m128i m2 = candidates(i + 32);
        const __m128i m3 = candidates(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) {
            continue;
        }
        const __m128i parts[4] = {m0, m1, m2, m3};
        for (std::size_t part = 0; part < 4; ++part) {
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(parts[part]));
            while (mask != 0) {
                const std::size_t at =
                    i + 16 * part + static_cast<std::size_t>(__builtin_ctz(mask));
                if (std::memcmp(p + at + 1, needle.data() + 1, k - 2) == 0) {
                    return at;
                }
                mask &= mask - 1;
            }
        }
    }
#endif
    const std::size_t rest = text.substr(i).find(needle);
    return rest == npos ? npos : i + rest;
}

// The line ends are counted 16 bytes a round where the host has a vector
// search: the lines are short, and a search per line would cost more than they.
std::int64_t count_line_ends(const line_reader& reader, std::string_view run) {
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const std::size_t size = run.size();
    const bool crlf = reader.crlf != 0;
    const auto end = static_cast<unsigned char>(crlf ? '\n' : reader.line_end);
    std::int64_t lines = 0;
    std::size_t i = 0;
    // In CR LF mode an LF counts when a CR stands right in front of it; a run
    // begins at the start of a line, so its first byte never ends one.
    unsigned carry = 0;  // the CR of the last byte of the previous round
#if defined(__SSE2__)
    const __m128i end_bytes = _mm_set1_epi8(static_cast<char>(end));
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, end_bytes)));
        if (crlf) {
            const auto crs =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr_bytes)));
            ends &= (crs << 1) | carry;
            carry = (crs >> 15) & 1u;
        }
        // Lines are longer than a round mostly: a bit at a time beats a popcount
        // call where the target has no such instruction.
        for (; ends != 0; ends &= ends - 1) {
            ++lines;
        }
    }
#endif
    for (; i < size; ++i) {
        if (p[i] == end && (!crlf || (i > 0 ? p[i - 1] == '\r' : carry != 0))) {
            ++lines;
        }
    }
    return lines;
}

std::size_t plain_line_run(const line_reader& reader, std::string_view block,
                           std::string_view needle, std::size_t max_text) {
    const char* p = block.data();
    std::size_t limit = end_of_last_line(reader, p, 0, block.size());
    if (limit == npos || needle.empty()) {
        return 0;
    }
    // The line that holds the needle, and all behind it, stay for read_line: the
    // run ends at the last line end in front of the needle.
    const std::size_t hit = find_text(block.substr(0, limit), needle);
    if (hit != npos) {
        limit = hit;
    }
    // Each line fits when a line end follows within max_text characters of its
    // start: the last line end of such a window starts the next one, so a search
    // covers many short lines.
    const std::size_t end_size = reader.crlf != 0 ? 2 : 1;
    std::size_t at = 0;
    while (at < limit) {
        const std::size_t window_end = std::min(limit, at + max_text + end_size);
        const std::size_t next = end_of_last_line(reader, p, at, window_end);
        if (next == npos) {
            break;
        }
        at = next;
    }
    return at;
}

}  // namespace talvoren

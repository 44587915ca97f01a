/*
 * Scans the tail once from left to right, with one pass of the outer loop for each word. A word
 * that starts with a quote loses its quotes, so "a b" gives a b.
 */
#include "driver/command_tail.h"

namespace talvoren {

std::vector<std::string> split_command_tail(const std::string& tail) {
    std::vector<std::string> words(1);  // entry 0 is reserved
    const std::size_t n = tail.size();
    std::size_t p = 0;
    for (;;) {
        while (p < n && tail[p] == ' ')
            ++p;
        bool quoted = false;
        if (p < n && tail[p] == '"') {
            quoted = true;
            ++p;
        }
        if (p >= n)
            break;
        std::size_t begin = p;
        bool inner_quote = false;
        while (p < n) {
            char c = tail[p];
            // Blanks do not end a word while a quote is open. In /D"a b" the quote comes inside
            // the word, so the whole text, quotes included, is one word.
            if (quoted || inner_quote) {
                if (c == '"')
                    break;
            } else if (c == ' ') {
                break;
            } else if (c == '"') {
                inner_quote = true;
            }
            ++p;
        }
        if (inner_quote && p < n && tail[p] == '"') {
            ++p;  // the closing quote stays in the word
        }
        words.emplace_back(tail, begin, p - begin);
        if (p >= n)
            break;
        ++p;  // the separator is dropped
    }
    return words;
}

}  // namespace talvoren

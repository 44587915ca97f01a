/*
 * Edits strings in place and leaves anything but spaces and double quotes alone.
 */
#include "base/text.h"

namespace talvoren {

std::string& strip_quotes(std::string& text) {
    if (!text.empty() && text[0] == '"') {
        if (text.size() == 1) {
            text.clear();
            return text;
        }
        // A closing quote counts only after an opening one: "a b" in quotes loses both, while a b"
        // stays as it is.
        if (text.back() == '"') {
            text.pop_back();
        }
        text.erase(0, 1);
    }
    return text;
}

std::string& trim_right(std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    // Text made of spaces only has no last character to keep and becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::size_t trim_right(char* text, std::size_t length) {
    while (length > 0 && text[length - 1] == ' ')
        --length;
    text[length] = '\0';
    return length;
}

const char* skip_blanks(const char* text) {
    while (*text == ' ')
        ++text;
    return text;
}

}  // namespace talvoren

#include "driver/command_tail.h"

namespace talvoren {

namespace {

bool needs_quotes(const std::string& arg) {
    return (arg.empty() || arg.find(' ') != std::string::npos) &&
           arg.find('"') == std::string::npos;
}

// Option words whose values are paths: /L and /D, either letter case.
bool is_path_option(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '/' &&
           (arg[1] == 'L' || arg[1] == 'l' || arg[1] == 'D' || arg[1] == 'd');
}

}  // namespace

std::string build_command_tail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i == 1) {
            for (char& c : arg) {
                if (c == '/') c = '\\';
            }
        } else if (is_path_option(arg)) {
            // The option's own slash stays; its value is a path.
            for (std::size_t k = 2; k < arg.size(); ++k) {
                if (arg[k] == '/') arg[k] = '\\';
            }
        }
        if (i > 1) tail += ' ';
        if (needs_quotes(arg)) {
            tail += '"';
            tail += arg;
            tail += '"';
        } else {
            tail += arg;
        }
    }
    return tail;
}

std::vector<std::string> split_command_tail(const std::string& tail) {
    std::vector<std::string> words(1);  // entry 0 is reserved
    const std::size_t n = tail.size();
    std::size_t p = 0;
    for (;;) {
        while (p < n && tail[p] == ' ') ++p;
        bool quoted = false;
        if (p < n && tail[p] == '"') {
            quoted = true;
            ++p;
        }
        if (p >= n) break;
        std::size_t begin = p;
        bool inner_quote = false;
        while (p < n) {
            char c = tail[p];
            if (quoted || inner_quote) {
                if (c == '"') break;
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
        if (p >= n) break;
        ++p;  // the separator is dropped
    }
    return words;
}

std::string& strip_quotes(std::string& text) {
    if (!text.empty() && text[0] == '"') {
        if (text.size() == 1) {
            text.clear();
            return text;
        }
        if (text.back() == '"') {
            text.pop_back();
        }
        text.erase(0, 1);
    }
    return text;
}

std::string& trim_right(std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::size_t trim_right(char* text, std::size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
    return length;
}

const char* skip_blanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

}  // namespace talvoren

#include "fs/dos_names.h"

#include <cstring>

#include "base/ascii_case.h"

namespace talvoren {

namespace {

// Splits a pattern or short name into its two blank-padded fields, as DOS does:
// the name field ends at the first dot; anything beyond a field's width is cut.
void dos_fields(const std::string& text, char (&name)[8], char (&ext)[3], bool expand_star) {
    std::memset(name, ' ', sizeof name);
    std::memset(ext, ' ', sizeof ext);
    std::size_t dot = text.find('.');
    std::string name_text = text.substr(0, dot);
    std::string ext_text = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    auto fill = [expand_star](const std::string& from, char* field, std::size_t width) {
        for (std::size_t i = 0; i < width && i < from.size(); ++i) {
            if (expand_star && from[i] == '*') {
                for (std::size_t j = i; j < width; ++j) {
                    field[j] = '?';
                }
                return;
            }
            field[i] = ascii_upper(from[i]);
        }
    };
    fill(name_text, name, sizeof name);
    fill(ext_text, ext, sizeof ext);
}

}  // namespace

// Characters an 8.3 name may hold besides letters and digits; bytes from 0x80 on
// are allowed as well.
bool is_short_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
        return true;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool is_valid_short_name(const std::string& name) {
    std::size_t dot = name.find('.');
    std::size_t name_len = dot == std::string::npos ? name.size() : dot;
    if (name_len < 1 || name_len > 8) {
        return false;
    }
    if (dot != std::string::npos) {
        std::size_t ext_len = name.size() - dot - 1;
        if (ext_len < 1 || ext_len > 3) {
            return false;
        }
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != dot && !is_short_name_char(name[i])) {
            return false;
        }
    }
    return true;
}

bool dos_pattern_match(const std::string& pattern, const std::string& short_name) {
    char pattern_name[8];
    char pattern_ext[3];
    char entry_name[8];
    char entry_ext[3];
    dos_fields(pattern, pattern_name, pattern_ext, true);
    dos_fields(short_name, entry_name, entry_ext, false);
    for (std::size_t i = 0; i < 8; ++i) {
        if (pattern_name[i] != '?' && pattern_name[i] != entry_name[i]) {
            return false;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (pattern_ext[i] != '?' && pattern_ext[i] != entry_ext[i]) {
            return false;
        }
    }
    return true;
}

bool holds_non_dos_char(const std::string& name) {
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) {
            return true;
        }
    }
    return false;
}

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

}  // namespace talvoren

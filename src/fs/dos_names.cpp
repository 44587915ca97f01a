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

// True when `text` is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i - 1 < more) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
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

bool holds_control_char(const std::string& text) {
    // Most names are plain ASCII: whether the name is UTF-8 is asked only when a
    // byte above 0x7F comes, once.
    int utf8 = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte < 0x80) {
            continue;
        }
        if (utf8 < 0) {
            utf8 = valid_utf8(text) ? 1 : 0;
        }
        if (utf8 == 1) {
            // U+0080-U+009F is the lead byte C2 and a second byte below 0xA0;
            // the same second bytes after other leads are parts of ordinary
            // characters.
            if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                return true;
            }
        } else if (byte >= 0x80 && byte <= 0x9F) {
            return true;
        }
    }
    return false;
}

bool holds_non_dos_char(const std::string& name) {
    // One pass over a plain ASCII name, which most are; a byte above 0x7F leaves
    // the control characters to holds_control_char.
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            return holds_control_char(name) ||
                   name.find_first_of("\\/:*?\"<>|") != std::string::npos;
        }
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                return true;
            default:
                break;
        }
    }
    return false;
}

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

bool name_can_select(std::string_view name, std::string_view entry_name) {
    if (equal_ignoring_ascii_case(name, entry_name)) {
        return true;
    }
    return !name.empty() && name.back() == '.' &&
           equal_ignoring_ascii_case(name.substr(0, name.size() - 1), entry_name);
}

}  // namespace talvoren

#include "fs/dos_names.h"

#include <cstring>

namespace talvoren {

namespace {

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters an 8.3 name may hold besides letters and digits; bytes from 0x80 on
// are allowed as well.
bool short_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
        return true;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Upper case, blanks and dots dropped, other characters 8.3 does not allow as
// '_'; at most `limit` characters of the result are kept.
std::string clean_alias_part(const std::string& text, std::size_t from, std::size_t to,
                             std::size_t limit) {
    std::string out;
    for (std::size_t i = from; i < to && out.size() < limit; ++i) {
        char c = text[i];
        if (c == ' ' || c == '.') {
            continue;
        }
        out += short_name_char(c) ? upper_char(c) : '_';
    }
    return out;
}

std::string class_key(const std::string& prefix, unsigned digits, const std::string& extension) {
    return prefix + '~' + std::to_string(digits) + '.' + extension;
}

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
            field[i] = upper_char(from[i]);
        }
    };
    fill(name_text, name, sizeof name);
    fill(ext_text, ext, sizeof ext);
}

}  // namespace

std::string upper_ascii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = upper_char(c);
    }
    return out;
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
        if (i != dot && !short_name_char(name[i])) {
            return false;
        }
    }
    return true;
}

alias_basis make_alias_basis(const std::string& host_name) {
    std::size_t first = host_name.find_first_not_of('.');
    if (first == std::string::npos) {
        first = host_name.size();
    }
    std::size_t dot = host_name.rfind('.');
    alias_basis basis;
    if (dot == std::string::npos || dot < first) {
        basis.base = clean_alias_part(host_name, first, host_name.size(), 6);
    } else {
        basis.base = clean_alias_part(host_name, first, dot, 6);
        basis.extension = clean_alias_part(host_name, dot + 1, host_name.size(), 3);
    }
    return basis;
}

std::string make_alias(const alias_basis& basis, unsigned n) {
    std::string tail = "~" + std::to_string(n);
    std::size_t keep = tail.size() < 8 ? 8 - tail.size() : 0;
    std::string alias = basis.base.substr(0, keep) + tail;
    if (!basis.extension.empty()) {
        alias += '.';
        alias += basis.extension;
    }
    return alias;
}

std::string alias_class(const alias_basis& basis, unsigned digits) {
    std::size_t keep = digits < 7 ? 7 - digits : 0;
    return class_key(basis.base.substr(0, keep), digits, basis.extension);
}

bool parse_alias(const std::string& short_name, std::string& key, unsigned& n) {
    std::size_t dot = short_name.find('.');
    std::size_t end = dot == std::string::npos ? short_name.size() : dot;
    std::size_t tilde = end == 0 ? std::string::npos : short_name.rfind('~', end - 1);
    if (tilde == std::string::npos || end - tilde < 2 || end - tilde > 8 ||
        short_name[tilde + 1] == '0') {
        return false;
    }
    unsigned value = 0;
    for (std::size_t i = tilde + 1; i < end; ++i) {
        if (short_name[i] < '0' || short_name[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(short_name[i] - '0');
    }
    std::string extension = dot == std::string::npos ? std::string() : short_name.substr(dot + 1);
    key = class_key(short_name.substr(0, tilde), static_cast<unsigned>(end - tilde - 1), extension);
    n = value;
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

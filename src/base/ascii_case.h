// ASCII letter case: names, ids, extensions and options fold only the letters A
// to Z; every other byte, 0x80 and up included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace talvoren {

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with its ASCII letters in upper (lower) case.
inline std::string ascii_upper(std::string text) {
    for (char& c : text) {
        c = ascii_upper(c);
    }
    return text;
}
inline std::string ascii_lower(std::string text) {
    for (char& c : text) {
        c = ascii_lower(c);
    }
    return text;
}

// Whether `a` and `b` are equal with the case of ASCII letters ignored.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace talvoren

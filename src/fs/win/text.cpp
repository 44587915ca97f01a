/*
 * Converts names between UTF-8 and UTF-16 with two system calls each way, one to measure and one
 * to fill a string of that size.
 */
#include "fs/win/text.h"

#include <windows.h>

#include <climits>

namespace talvoren::win {

bool to_wide(const std::string& text, std::wstring& out) {
    out.clear();
    // The system call fails on a zero length, so empty text succeeds here.
    if (text.empty()) {
        return true;
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int size = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    // The length was passed explicitly, so no terminator is counted: the two bytes of "é" need one
    // unit.
    out.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &out[0], needed) ==
           needed;
}

bool to_utf8(const std::wstring& text, std::string& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    // A UTF-16 unit becomes at most three UTF-8 bytes, so this bound keeps the byte count within
    // an int.
    if (text.size() > static_cast<std::size_t>(INT_MAX / 4)) {
        return false;
    }
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(needed));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, &out[0], needed,
                               nullptr, nullptr) == needed;
}

// `text` must be non-null and end in a NUL.
bool to_utf8(const wchar_t* text, std::string& out) { return to_utf8(std::wstring(text), out); }

}  // namespace talvoren::win

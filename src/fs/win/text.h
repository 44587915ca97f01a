// Names cross the file-services seam as UTF-8 bytes; the Win32 calls take UTF-16.
// Conversions are strict: a byte string that is not UTF-8, or a host name that is
// not valid UTF-16, converts to nothing and the operation fails.
#pragma once

#include <string>

namespace talvoren::win {

// `text` as UTF-16; false when it is not valid UTF-8.
bool to_wide(const std::string& text, std::wstring& out);
// `text` as UTF-8; false when it holds an unpaired surrogate.
bool to_utf8(const std::wstring& text, std::string& out);
bool to_utf8(const wchar_t* text, std::string& out);

}  // namespace talvoren::win

// Access lists of files in their text form, for the Windows host's tests.
#pragma once

#include <string>

namespace talvoren::test {

// The access list of `path` (a host path, '/' or '\') as the system gives it;
// false when it cannot be read.
bool read_access_list(const std::string& path, std::wstring& list);

// Gives `path` the access list `text` as it stands (no inheritance worked out).
void set_access_list(const std::string& path, const std::wstring& text);

// The run's user as the text form of its security identifier.
std::wstring user_sid();

}  // namespace talvoren::test

// From DOS paths to Win32 paths: the drives (the system's own, and the drives
// tests add in-process), and the text of a DOS path taken down to an absolute
// host path in the "\\?\" form. Internal to the Win32 file services.
#pragma once

#include <string>
#include <vector>

namespace talvoren::win {

// A DOS path taken down to the host.
struct win_path {
    char letter = 0;                 // upper-case drive letter
    bool long_names = true;          // the drive offers the long-name services
    std::vector<std::string> parts;  // components below the drive's root
    bool named = false;              // the path ends in a name, not in ".", ".." or the root
    std::wstring host;               // "\\?\C:\a\b", or below a test drive's host root
    std::size_t root_parts = 0;      // components of `host` that make the drive's root
    bool is_root() const { return parts.empty(); }
};

// Resolves `path` by its text: a drive letter or the current drive, the drive's
// current directory for a relative path, "." skipped, ".." up to the root at most,
// trailing dots and blanks of a component dropped (as the system drops them).
// Fails for an empty path or a drive alone, a letter that names no drive, bytes
// that are not UTF-8, a character that no DOS name can hold (controls, / : * ? " <
// > |), a device name (CON, NUL, COM1, ... with any extension), and on a drive
// without long names for a component that is not 8.3. A
// trailing backslash asks for a directory.
bool resolve(const std::string& path, win_path& out);

// The current drive's letter: that of the process's working directory (C when
// that directory lies on no drive letter).
char current_letter();
// The components of drive `letter`'s current directory (host names as stored in
// the system's current-directory text), or false when the letter names no drive.
bool current_parts(char letter, std::vector<std::string>& out);

// Whether the drive of `letter` offers long names (false for no drive).
bool drive_long_names(char letter);
// Whether `letter` names a drive at all.
bool drive_exists(char letter);

// The DOS form of a host path that the system gave back for `where` (short or
// long form of the same entry): its drive letter and the components below the
// root. False when the text does not have the root's shape.
bool dos_form(const win_path& where, const std::wstring& host_form, bool upper_short,
              std::string& out);

// Whether `component` is a name the system keeps for its devices, in every
// directory and with any extension (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$,
// CONOUT$): such a name would open a device, or make a file that other programs
// cannot reach, so such entries are outside the DOS view.
bool device_name(const std::string& component);

// "\\?\" + `path` for an absolute drive path; paths of that form stay as they are.
std::wstring extended(const std::wstring& path);

// Test hooks (see test_hooks.h).
void add_drive(char letter, const std::string& host_root, bool long_names);
void forget_all();

}  // namespace talvoren::win

/*
 * Turns DOS-style UTF-8 paths into absolute wide paths that Win32 accepts, and turns host paths
 * back into DOS form. The forward way picks a drive, starts from that drive's current directory
 * unless the path is rooted, folds the components one by one and joins them to the drive's host
 * root. The way back needs the drive letter and root depth which the forward way left in win_path.
 * Registered test drives and remembered volume answers live in one process-wide state, and a test
 * drive takes precedence over a system drive of the same letter.
 */
#include "fs/win/paths.h"

#include <windows.h>

#include <cstring>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/win/text.h"

namespace talvoren::win {

namespace {

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct test_drive {
    char letter = 0;
    std::wstring root;  // absolute host directory, no trailing backslash, no "\\?\"
    // Number of components in root, counting the drive: "C:\t\root" gives 3. dos_form drops that
    // many from a host path.
    std::size_t root_parts = 0;
    bool long_names = true;
};

struct state {
    std::vector<test_drive> drives;
    // Per letter: -1 not asked yet, else whether the volume offers long names.
    int long_names[26];
    // The array has no initializer of its own, so forget() must run before the first lookup reads
    // it.
    state() { forget(); }
    void forget() {
        drives.clear();
        for (int& known : long_names) {
            known = -1;
        }
    }
};

state& the_state() {
    static state* s = new state();  // lives to the end of the process
    return *s;
}

// Compares the letter exactly, so callers pass it in upper case, the form add_drive stores. The
// pointer aims into the vector and holds only until the drive list changes.
const test_drive* find_test_drive(char letter) {
    for (const test_drive& d : the_state().drives) {
        if (d.letter == letter) {
            return &d;
        }
    }
    return nullptr;
}

// The components of `text` split at backslashes, empty ones dropped.
std::vector<std::wstring> split_wide(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whole text of a Win32 call that fills a buffer and answers the length it needs.
template <class Call>
bool fill_wide(Call call, std::wstring& out) {
    std::wstring buffer(MAX_PATH, L'\0');
    // When the buffer is too small the call answers the size it needs, so a 300-character path
    // fails at 260 and fits on the second round. The text can grow between two calls, hence more
    // than two attempts, with a limit so that the loop ends.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD got = call(&buffer[0], static_cast<DWORD>(buffer.size()));
        if (got == 0) {
            return false;
        }
        if (got < buffer.size()) {
            buffer.resize(got);
            out = buffer;
            return true;
        }
        buffer.assign(got + 1, L'\0');
    }
    return false;
}

bool full_path_of(const std::wstring& path, std::wstring& out) {
    return fill_wide(
        [&](wchar_t* b, DWORD n) { return GetFullPathNameW(path.c_str(), n, b, nullptr); }, out);
}

// The slash is refused here, so only the backslash separates components. The colon is left to
// resolve, which knows its position.
bool forbidden(unsigned char c) { return c < 0x20 || std::strchr("/*?\"<>|", c) != nullptr; }

// A component without its trailing dots and blanks; "." and ".." stay.
std::string trimmed_component(const std::string& token) {
    if (token == "." || token == "..") {
        return token;
    }
    std::size_t end = token.find_last_not_of(". ");
    return end == std::string::npos ? std::string() : token.substr(0, end + 1);
}

}  // namespace

// Only the part before the first dot counts, less its trailing blanks, so "nul.txt" and "con .log"
// are both devices. "COM1" matches, while "COM" and "COM10" do not, as exactly one port digit must
// follow.
bool device_name(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    for (char& c : base) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$") {
        return true;
    }
    if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) {
        return false;
    }
    // A digit, or a superscript one, two or three (in UTF-8), which the system
    // reads as the same port.
    const std::string port = base.substr(3);
    return (port.size() == 1 && port[0] >= '0' && port[0] <= '9') || port == "\xc2\xb9" ||
           port == "\xc2\xb2" || port == "\xc2\xb3";
}

// The prefix lifts the MAX_PATH limit, but also makes the system take the path literally: "." and
// "..", trailing dots and slashes are no longer tidied up. The path must therefore be absolute and
// already normalized.
std::wstring extended(const std::wstring& path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0) {
        return path;
    }
    return L"\\\\?\\" + path;
}

char current_letter() {
    std::wstring cwd;
    // A working directory without a drive letter, such as a network share, falls through to 'C'.
    // The test against 128 keeps a wide character from being narrowed into a false letter.
    if (fill_wide([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); }, cwd) &&
        cwd.size() >= 2 && cwd[1] == L':' && cwd[0] < 128) {
        char letter = upper_letter(static_cast<char>(cwd[0]));
        if (letter >= 'A' && letter <= 'Z') {
            return letter;
        }
    }
    return 'C';
}

bool drive_exists(char letter) {
    letter = upper_letter(letter);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    if (find_test_drive(letter) != nullptr) {
        return true;
    }
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    // The two lowest answers, unknown and no root directory, both count as a missing drive.
    return GetDriveTypeW(root) > DRIVE_NO_ROOT_DIR;
}

bool drive_long_names(char letter) {
    letter = upper_letter(letter);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    if (const test_drive* d = find_test_drive(letter)) {
        return d->long_names;
    }
    int& known = the_state().long_names[letter - 'A'];
    if (known < 0) {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        DWORD longest = 0;
        DWORD flags = 0;
        // An 8.3 name takes at most 12 characters (8 + 1 + 3), so a volume that allows more offers
        // long names. A failed query is remembered as 0 too, and stays so until forget_all.
        known = drive_exists(letter) &&
                        GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, &flags, nullptr,
                                              0) &&
                        longest > 12
                    ? 1
                    : 0;
    }
    return known == 1;
}

bool current_parts(char letter, std::vector<std::string>& out) {
    out.clear();
    letter = upper_letter(letter);
    std::wstring text;
    std::size_t skip = 0;
    if (const test_drive* d = find_test_drive(letter)) {
        // The drive's current directory is its root, unless the working
        // directory lies inside it.
        if (!fill_wide([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); }, text)) {
            return true;
        }
        std::vector<std::wstring> root = split_wide(d->root);
        std::vector<std::wstring> here = split_wide(text);
        // With no more components than the root, the working directory is the root itself or lies
        // outside it; both leave the list empty, which stands for the drive's root. With root
        // "C:\t\root" and directory "C:\t\root\sub\x", the list becomes "sub", "x".
        if (here.size() <= root.size()) {
            return true;
        }
        for (std::size_t i = 0; i < root.size(); ++i) {
            if (!same_ignoring_case(root[i], here[i])) {
                return true;
            }
        }
        skip = root.size();
        for (std::size_t i = skip; i < here.size(); ++i) {
            std::string name;
            if (!to_utf8(here[i], name)) {
                return false;
            }
            out.push_back(name);
        }
        return true;
    }
    if (!drive_exists(letter)) {
        return false;
    }
    const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    // The system completes a bare "D:" to the current directory it keeps for that drive. The check
    // for "D:\" ensures that cutting three characters below removes just the drive and its
    // backslash.
    if (!full_path_of(drive, text) || text.size() < 3 || text[1] != L':' || text[2] != L'\\') {
        return false;
    }
    for (const std::wstring& part : split_wide(text.substr(3))) {
        std::string name;
        if (!to_utf8(part, name)) {
            return false;
        }
        out.push_back(name);
    }
    return true;
}

bool resolve(const std::string& path, win_path& out) {
    out = win_path{};
    if (path.empty() || holds_control_char(path)) {
        return false;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // A colon is accepted only behind the drive letter; further on, it would name a stream of
        // a file on NTFS.
        if (forbidden(c) || (c == ':' && i != 1)) {
            return false;
        }
    }
    std::size_t begin = 0;
    out.letter = current_letter();
    if (path.size() >= 2 && path[1] == ':') {
        out.letter = upper_letter(path[0]);
        begin = 2;
    }
    if (begin == path.size() || !drive_exists(out.letter)) {
        return false;  // a drive alone names no entry
    }
    out.long_names = drive_long_names(out.letter);
    // "C:foo" and "foo" continue from the drive's current directory, while "\foo" starts with an
    // empty list.
    if (path[begin] != '\\' && !current_parts(out.letter, out.parts)) {
        return false;
    }
    std::string token;
    for (std::size_t start = begin; start <= path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        token = trimmed_component(path.substr(start, end - start));
        const bool empty = end == start;
        start = end + 1;
        if (empty) {
            continue;
        }
        if (token.empty()) {
            return false;  // only dots and blanks
        }
        // named follows the last component, so "a\.." ends up unnamed and open_file refuses it. At
        // the root ".." has nothing to remove and stays there.
        if (token == ".") {
            out.named = false;
        } else if (token == "..") {
            out.named = false;
            if (!out.parts.empty()) {
                out.parts.pop_back();
            }
        } else if (device_name(token)) {
            return false;
        } else {
            out.named = true;
            out.parts.push_back(token);
        }
    }
    std::wstring host;
    if (const test_drive* d = find_test_drive(out.letter)) {
        host = d->root;
        out.root_parts = d->root_parts;
    } else {
        host = std::wstring{static_cast<wchar_t>(out.letter), L':'};
        out.root_parts = 1;
    }
    for (const std::string& part : out.parts) {
        std::wstring wide;
        // On a drive without long names every component must be a valid short name, including
        // those taken from the current directory.
        if ((!out.long_names && !is_valid_short_name(part)) || !to_wide(part, wide)) {
            return false;
        }
        host += L'\\';
        host += wide;
    }
    // A root needs its backslash, since "\\?\C:" without one means the volume device and not its
    // top directory.
    if (out.parts.empty()) {
        host += L'\\';
    }
    out.host = extended(host);
    // This asks the file system, so "new\" fails while no such directory exists. The root itself
    // needs no such check.
    if (path.back() == '\\' && !out.parts.empty()) {
        const DWORD attributes = GetFileAttributesW(out.host.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return false;  // a trailing backslash asks for a directory
        }
    }
    return true;
}

bool dos_form(const win_path& where, const std::wstring& host_form, bool upper_short,
              std::string& out) {
    std::wstring text = host_form;
    if (text.compare(0, 4, L"\\\\?\\") == 0) {
        text.erase(0, 4);
    }
    std::vector<std::wstring> parts = split_wide(text);
    // The leading components are counted, not compared, so host_form must lie under the root that
    // where was resolved against. With three root parts and letter T, "\\?\C:\t\root\sub\a.txt"
    // becomes "T:\sub\a.txt". On failure out keeps its old value.
    if (parts.size() < where.root_parts) {
        return false;
    }
    std::string dos{where.letter, ':', '\\'};
    for (std::size_t i = where.root_parts; i < parts.size(); ++i) {
        std::string name;
        if (!to_utf8(parts[i], name)) {
            return false;
        }
        // Only names that fit the short form are raised; a long name keeps its case.
        if (upper_short && is_valid_short_name(name)) {
            name = ascii_upper(name);
        }
        if (i != where.root_parts) {
            dos += '\\';
        }
        dos += name;
    }
    out = dos;
    return true;
}

// An invalid letter or a root that cannot be converted is ignored without a report, and a letter
// added again replaces the earlier entry.
void add_drive(char letter, const std::string& host_root, bool long_names) {
    test_drive d;
    d.letter = upper_letter(letter);
    d.long_names = long_names;
    std::wstring wide;
    if (d.letter < 'A' || d.letter > 'Z' || !to_wide(host_root, wide) ||
        !full_path_of(wide, d.root)) {
        return;
    }
    // resolve puts a backslash before each component, so the root must not end in one. "C:\"
    // shrinks to "C:", and the length limit stops there.
    while (d.root.size() > 2 && d.root.back() == L'\\') {
        d.root.pop_back();
    }
    d.root_parts = split_wide(d.root).size();
    state& s = the_state();
    for (test_drive& known : s.drives) {
        if (known.letter == d.letter) {
            known = d;
            return;
        }
    }
    s.drives.push_back(d);
}

// Drops the remembered volume answers along with the test drives, so the next question about a
// letter goes to the system again.
void forget_all() { the_state().forget(); }

}  // namespace talvoren::win

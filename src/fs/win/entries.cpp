// The services that act on directory entries by path: search, full paths,
// attributes and times, delete, rename and replace.
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/win/file_services.h"
#include "fs/win/text.h"

namespace talvoren::win {

namespace {

constexpr unsigned optional_kinds = attr_hidden | attr_system | attr_directory;

// An existing entry below a drive's root, named by its own name (never by "." or
// "..", so that no operation reaches the working directory or a parent by
// accident), on a drive with long names when `lfn`.
bool resolve_entry(const std::string& path, bool lfn, win_path& where) {
    return resolve(path, where) && where.named && !where.is_root() && (!lfn || where.long_names) &&
           GetFileAttributesW(where.host.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The short name a search pattern without wildcards can only match, as DOS
// reads it: the name up to the first dot cut to 8, the extension cut to 3.
std::string pattern_short_form(const std::string& pattern) {
    std::size_t dot = pattern.find('.');
    std::string name = pattern.substr(0, dot).substr(0, 8);
    std::string ext = dot == std::string::npos ? std::string() : pattern.substr(dot + 1, 3);
    while (!ext.empty() && ext.back() == ' ') {
        ext.pop_back();
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return ext.empty() ? name : name + "." + ext;
}

// A search pattern holds no separator and none of the characters the system
// reads as its own wildcards.
bool usable_pattern(const std::string& pattern) {
    if (pattern.empty()) {
        return false;
    }
    for (char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::strchr("\\/:\"<>|", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// One entry found, and the Win32 search: the entries found by find_first,
// delivered one by one.
struct found_entry {
    unsigned attributes;
    std::string short_name;
};
struct listed_entries : find_cursor {
    std::vector<found_entry> pending;
    std::size_t next = 0;
};

// The short name of a found entry: the system's alternate name, or the name
// itself in upper case when it has none.
bool short_name_of(const WIN32_FIND_DATAW& data, std::string& out) {
    const bool alternate = data.cAlternateFileName[0] != L'\0';
    if (!to_utf8(alternate ? data.cAlternateFileName : data.cFileName, out) || out.empty()) {
        return false;
    }
    out = ascii_upper(out);
    return true;
}

// A link whose target is gone is never delivered.
bool reachable(const std::wstring& host) {
    HANDLE probe = CreateFileW(host.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(probe);
    return true;
}

// Windows keeps short names unique in a directory. Wine makes them by hashing the
// long name, and two long names may share one; such a short name would reach
// either file. Entries whose short name is not their own are delivered by their
// long name, which the system resolves exactly on a drive with long names.
void give_unique_names(std::vector<found_entry>& found,
                       const std::vector<std::string>& long_names) {
    std::map<std::string, int> uses;
    for (const found_entry& entry : found) {
        ++uses[entry.short_name];
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (uses[found[i].short_name] > 1) {
            found[i].short_name = long_names[i];
        }
    }
}

std::wstring child(const std::wstring& dir, const std::wstring& name) {
    return dir.back() == L'\\' ? dir + name : dir + L"\\" + name;
}

// Sets or clears the read-only attribute of an entry; only that bit of a DOS
// attribute set has an effect, the entry's other attributes stay.
bool change_attributes(const win_path& where, unsigned attributes) {
    const DWORD before = GetFileAttributesW(where.host.c_str());
    if (before == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD wanted = (attributes & attr_read_only) != 0
                             ? before | FILE_ATTRIBUTE_READONLY
                             : before & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (wanted == before) {
        return true;
    }
    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_TEMPORARY;
    const DWORD set = wanted & settable;
    return SetFileAttributesW(where.host.c_str(), set != 0 ? set : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool set_time_by_path(const win_path& where, const file_time& time) {
    FILETIME wanted{};
    if (!to_filetime(time, wanted)) {
        return false;
    }
    HANDLE file = CreateFileW(where.host.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool done = SetFileTime(file, nullptr, nullptr, &wanted) != 0;
    return CloseHandle(file) != 0 && done;
}

}  // namespace

int win_file_services::full_form(const std::string& path, bool long_form, std::string& out) {
    // A drive alone names the current directory of that drive.
    const bool drive_alone = path.size() == 2 && path[1] == ':';
    win_path where;
    if (!resolve(drive_alone ? path + "." : path, where) || !where.long_names) {
        return 1;
    }
    return full_form_of(where, long_form, out) ? 0 : 1;
}

bool win_file_services::full_form_of(const win_path& where, bool long_form, std::string& out) {
    if (!long_form) {
        std::wstring text(MAX_PATH, L'\0');
        for (int attempt = 0; attempt < 4; ++attempt) {
            const DWORD size = static_cast<DWORD>(text.size());
            const DWORD got = GetShortPathNameW(where.host.c_str(), &text[0], size);
            if (got == 0) {
                return false;
            }
            if (got < size) {
                text.resize(got);
                break;
            }
            text.assign(got + 1, L'\0');
        }
        return dos_form(where, text, true, out);
    }
    // The long form component by component, each as its directory stores it (the
    // system's own long form keeps short names and typed letter case in some
    // places): a search for the path, up to each component in turn, gives its
    // name. The components below the drive's root end the host path.
    std::wstring path = where.host;
    std::vector<std::string> names(where.parts.size());
    for (std::size_t i = names.size(); i-- > 0;) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(path.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            return false;
        }
        FindClose(search);
        if (!to_utf8(data.cFileName, names[i])) {
            return false;
        }
        path.erase(path.rfind(L'\\'));
    }
    out = std::string{where.letter, ':', '\\'};
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += (i == 0 ? "" : "\\") + names[i];
    }
    return true;
}

int win_file_services::get_short_path(const std::string& path, std::string& out) {
    return full_form(path, false, out);
}

int win_file_services::get_long_path(const std::string& path, std::string& out) {
    return full_form(path, true, out);
}

int win_file_services::get_final_path(const std::string& path, std::string& out) {
    win_path where;
    if (!resolve(path, where) || !where.long_names || where.is_root()) {
        return 1;
    }
    const DWORD attributes = GetFileAttributesW(where.host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return 1;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return full_form_of(where, true, out) ? 0 : 1;
    }
    // Through a link: the file it leads to, as the system names it.
    HANDLE file = CreateFileW(where.host.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    std::wstring text(MAX_PATH, L'\0');
    DWORD got =
        GetFinalPathNameByHandleW(file, &text[0], static_cast<DWORD>(text.size()), VOLUME_NAME_DOS);
    if (got >= text.size()) {
        text.assign(got + 1, L'\0');
        got = GetFinalPathNameByHandleW(file, &text[0], static_cast<DWORD>(text.size()),
                                        VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (got == 0 || got >= text.size()) {
        return 1;
    }
    text.resize(got);
    if (text.compare(0, 4, L"\\\\?\\") == 0) {
        text.erase(0, 4);
    }
    // A drive path only: no share or volume name has a DOS path.
    std::string dos;
    if (text.size() < 3 || text[1] != L':' || text[2] != L'\\' || !to_utf8(text, dos)) {
        return 1;
    }
    return full_form(dos, true, out);
}

int win_file_services::find_first(const std::string& path, unsigned mask, find_record& record) {
    record = find_record{};
    auto listed = std::make_unique<listed_entries>();
    std::size_t slash = path.rfind('\\');
    std::size_t cut = slash != std::string::npos             ? slash + 1
                      : (path.size() >= 2 && path[1] == ':') ? 2
                                                             : 0;
    const std::string pattern = path.substr(cut);
    win_path where;
    // The directory part ends in a backslash, a colon or nothing: "." names it.
    if (!usable_pattern(pattern) || !resolve(path.substr(0, cut) + ".", where)) {
        return 1;
    }
    // A search over many entries lists the directory; a single name is looked up,
    // unless it has the form of an alias, which may name more than one entry (below).
    const bool listing = has_wildcards(pattern) || pattern.find('~') != std::string::npos;
    std::wstring lookup;
    if (!to_wide(listing ? std::string("*") : pattern_short_form(pattern), lookup) ||
        lookup.empty()) {
        return 1;
    }
    std::vector<std::string> long_names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW(child(where.host, lookup).c_str(), FindExInfoStandard, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return 1;
    }
    do {
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) {
            continue;
        }
        std::string short_name;
        if (!short_name_of(data, short_name) || !dos_pattern_match(pattern, short_name)) {
            continue;
        }
        const unsigned attributes = dos_attributes(data.dwFileAttributes);
        if ((attributes & optional_kinds & ~mask) != 0 ||
            ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
             !reachable(child(where.host, data.cFileName)))) {
            continue;
        }
        std::string long_name;
        if (!to_utf8(data.cFileName, long_name) || holds_non_dos_char(long_name) ||
            device_name(long_name) || device_name(short_name)) {
            continue;
        }
        listed->pending.push_back(found_entry{attributes, short_name});
        long_names.push_back(long_name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    give_unique_names(listed->pending, long_names);
    record.cursor = std::move(listed);
    return find_next(record);
}

int win_file_services::find_next(find_record& record) {
    auto* listed = dynamic_cast<listed_entries*>(record.cursor.get());
    if (listed == nullptr || listed->next >= listed->pending.size()) {
        return 1;
    }
    const found_entry& entry = listed->pending[listed->next++];
    record.attributes = entry.attributes;
    record.short_name = entry.short_name;
    return 0;
}

int win_file_services::set_attributes(const std::string& path, unsigned attributes) {
    win_path where;
    return resolve_entry(path, false, where) && change_attributes(where, attributes) ? 0 : 1;
}

int win_file_services::lfn_get_attributes(const std::string& path, unsigned& attributes) {
    win_path where;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!resolve_entry(path, true, where) ||
        !GetFileAttributesExW(where.host.c_str(), GetFileExInfoStandard, &data)) {
        return 1;
    }
    attributes = dos_attributes(data.dwFileAttributes);
    return 0;
}

int win_file_services::get_identity(const std::string& path, entry_identity& out) {
    win_path where;
    if (!resolve(path, where)) {
        return 1;
    }
    // Directories open only with backup semantics; nothing is read or written.
    HANDLE entry =
        CreateFileW(where.host.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return 1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(entry, &info) != 0;
    CloseHandle(entry);
    if (!known) {
        return 1;
    }
    out.device = info.dwVolumeSerialNumber;
    out.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

int win_file_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    win_path where;
    return resolve_entry(path, true, where) && change_attributes(where, attributes) ? 0 : 1;
}

int win_file_services::lfn_get_write_time(const std::string& path, file_time& time) {
    win_path where;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!resolve_entry(path, true, where) ||
        !GetFileAttributesExW(where.host.c_str(), GetFileExInfoStandard, &data)) {
        return 1;
    }
    time = from_filetime(data.ftLastWriteTime);
    return 0;
}

int win_file_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    win_path where;
    return resolve_entry(path, true, where) && set_time_by_path(where, time) ? 0 : 1;
}

int win_file_services::make_directory(const std::string& path) {
    win_path where;
    // The system refuses a name that exists (ERROR_ALREADY_EXISTS).
    if (!resolve(path, where) || !where.named || where.is_root()) {
        return 1;
    }
    return CreateDirectoryW(where.host.c_str(), nullptr) ? 0 : 1;
}

int win_file_services::delete_file(const std::string& path) {
    win_path where;
    if (!resolve_entry(path, false, where)) {
        return 1;
    }
    // A read-only file is not deleted, as DOS refuses it.
    const DWORD attributes = GetFileAttributesW(where.host.c_str());
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return 1;
    }
    // A file the layer holds open (the temporary file, until it is deleted) goes
    // through that handle: it is removed when the handle closes.
    HANDLE entry = CreateFileW(where.host.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool described =
        entry != INVALID_HANDLE_VALUE && GetFileInformationByHandle(entry, &info);
    if (entry != INVALID_HANDLE_VALUE) {
        CloseHandle(entry);
    }
    if (open_handle* held = described ? handle_of(info) : nullptr) {
        return remove_on_close(held->file) ? 0 : 1;
    }
    return DeleteFileW(where.host.c_str()) ? 0 : 1;
}

int win_file_services::rename(const std::string& old_path, const std::string& new_path) {
    return rename_entry(old_path, new_path, false);
}

int win_file_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    return rename_entry(old_path, new_path, true);
}

int win_file_services::rename_entry(const std::string& old_path, const std::string& new_path,
                                    bool lfn) {
    win_path from;
    win_path to;
    if (!resolve_entry(old_path, lfn, from) || !resolve(new_path, to) || !to.named ||
        to.is_root() || to.letter != from.letter) {
        return 1;
    }
    // Never replaces: an existing entry of the new name makes the rename fail.
    return MoveFileExW(from.host.c_str(), to.host.c_str(), 0) ? 0 : 1;
}

}  // namespace talvoren::win

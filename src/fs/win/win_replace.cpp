// The in-place replace: the new text takes the target's name in one step while
// the layer holds it open, so that no other program can open, change or rename
// it between the last check and the rename.
#include <windows.h>

#include <cstring>
#include <vector>

#include "fs/win/file_services_win.h"

namespace talvoren::win {

namespace {

constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The path of the file `target` names, through a link to the file it names.
bool final_path(const std::wstring& target, std::wstring& out, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = GetFileInformationByHandle(file, &info) != 0 && GetFileType(file) == FILE_TYPE_DISK;
    std::wstring text(MAX_PATH, L'\0');
    DWORD got = ok ? GetFinalPathNameByHandleW(file, &text[0], static_cast<DWORD>(text.size()),
                                               VOLUME_NAME_DOS)
                   : 0;
    if (got >= text.size()) {
        text.assign(got + 1, L'\0');
        got = GetFinalPathNameByHandleW(file, &text[0], static_cast<DWORD>(text.size()),
                                        VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (!ok || got == 0 || got >= text.size()) {
        return false;
    }
    text.resize(got);
    out = extended(text);
    return true;
}

// Renames the open file `file` to `target`, replacing it, through the handle.
bool rename_by_handle(HANDLE file, const std::wstring& target) {
    // The name goes to the system in its native form ("\??\C:\...").
    std::wstring native = target;
    if (native.compare(0, 4, L"\\\\?\\") == 0) {
        native[1] = L'?';
        native[2] = L'?';
    }
    const std::size_t name_bytes = native.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes + sizeof(wchar_t));
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, native.c_str(), name_bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

bool set_attributes_by_handle(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace

int win_file_services::replace_file(const std::string& replacement, const std::string& target) {
    win_path source;
    win_path dest;
    if (!resolve(replacement, source) || !source.named || source.is_root() ||
        !resolve(target, dest) || !dest.named || dest.is_root()) {
        return 1;
    }
    // Through a link, the file it names is replaced, the link stays.
    std::wstring target_host;
    BY_HANDLE_FILE_INFORMATION old_file{};
    if (!final_path(dest.host, target_host, old_file) ||
        (old_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 1;
    }
    // Held with DELETE access and every other access shut out, except the
    // deleting share the fallback rename by path needs.
    HANDLE file = CreateFileW(
        source.host.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    BY_HANDLE_FILE_INFORMATION new_file{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &new_file) ||
        (new_file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0 ||
        new_file.dwVolumeSerialNumber != old_file.dwVolumeSerialNumber ||
        (new_file.nFileIndexHigh == old_file.nFileIndexHigh &&
         new_file.nFileIndexLow == old_file.nFileIndexLow)) {
        CloseHandle(file);
        return 1;  // a rename across volumes could not be done in one step
    }
    // A read-only target refuses to be replaced; its attribute is put back when
    // the replace fails, so that a failure changes nothing.
    const DWORD target_attributes = old_file.dwFileAttributes;
    const bool unlock = (target_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (unlock &&
        !SetFileAttributesW(target_host.c_str(), (target_attributes & ~FILE_ATTRIBUTE_READONLY) != 0
                                                     ? target_attributes & ~FILE_ATTRIBUTE_READONLY
                                                     : FILE_ATTRIBUTE_NORMAL)) {
        CloseHandle(file);
        return 1;
    }
    bool renamed = rename_by_handle(file, target_host);
    if (!renamed) {
        const DWORD why = GetLastError();
        // Where the system cannot rename through a handle, by path, the handle
        // still held.
        if (why == ERROR_INVALID_PARAMETER || why == ERROR_NOT_SUPPORTED ||
            why == ERROR_INVALID_FUNCTION || why == ERROR_CALL_NOT_IMPLEMENTED) {
            renamed = MoveFileExW(source.host.c_str(), target_host.c_str(),
                                  MOVEFILE_REPLACE_EXISTING) != 0;
        }
    }
    if (!renamed) {
        if (unlock) {
            SetFileAttributesW(target_host.c_str(), target_attributes);
        }
        CloseHandle(file);
        return 1;
    }
    // The target keeps its attributes (read-only, hidden, system), as a replaced
    // file keeps its permissions on other hosts. The text is in place whatever
    // this answers.
    set_attributes_by_handle(file, (new_file.dwFileAttributes & ~kept_attributes) |
                                       (target_attributes & kept_attributes));
    CloseHandle(file);
    return 0;
}

}  // namespace talvoren::win

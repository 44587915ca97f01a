// The in-place replace: the new text takes the target's name in one step while
// the layer holds it open, so that no other program can open, change or rename
// it between the last check and the rename.
#include <windows.h>

#include <cstring>
#include <vector>

#include "fs/win/file_services.h"

namespace talvoren::win {

namespace {

constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// What the entry `host` itself is (a link is not followed).
bool describe(const std::wstring& host, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileW(host.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return ok;
}

// The access list of the file open on `file`, as the system gives it for the
// file: its self-relative security descriptor with the list alone. Taken and
// given through the handle as it stands, with no inheritance worked out again,
// the new file gets exactly the list the old one had (on Windows its entries,
// inherited ones marked as such; under Wine the host's permission bits, which
// it maps to a list and back).
bool read_access_list(HANDLE file, std::vector<unsigned char>& out) {
    DWORD needed = 0;
    out.assign(256, 0);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, out.data(),
                                    static_cast<DWORD>(out.size()), &needed)) {
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= out.size()) {
            return false;
        }
        out.assign(needed, 0);
    }
    return false;
}

bool give_access_list(HANDLE file, std::vector<unsigned char>& security) {
    return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, security.data()) != 0;
}

// The access list of the file `host` names, when it is still the file `info`
// describes.
bool access_list_of(const std::wstring& host, const BY_HANDLE_FILE_INFORMATION& info,
                    std::vector<unsigned char>& out) {
    HANDLE file = CreateFileW(host.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION now{};
    const bool ok = GetFileInformationByHandle(file, &now) && same_file(now, info) &&
                    read_access_list(file, out);
    CloseHandle(file);
    return ok;
}

// The path of the file `target` names, with its description and its stamp:
// `target` itself, or through a link the path of the file it names. The path
// the layer already has serves for a plain file, so that no path from the
// system (which may fail for a long one) is needed there.
bool target_path(const std::wstring& target, std::wstring& out, BY_HANDLE_FILE_INFORMATION& info,
                 file_stamp& stamp) {
    HANDLE file = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION entry{};
    bool ok = GetFileInformationByHandle(file, &info) != 0 && GetFileType(file) == FILE_TYPE_DISK &&
              stamp_of(file, stamp);
    if (ok && describe(target, entry) &&
        (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && same_file(entry, info)) {
        CloseHandle(file);
        out = target;
        return true;
    }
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

int win_file_services::replace_file(int handle, const std::string& replacement,
                                    const std::string& target, const file_stamp* opened) {
    open_handle* state = handle_state(handle);
    win_path source;
    win_path dest;
    if (state == nullptr || !resolve(replacement, source) || !source.named || source.is_root() ||
        !resolve(target, dest) || !dest.named || dest.is_root()) {
        return 1;
    }
    // Through a link, the file it names is replaced, the link stays.
    std::wstring target_host;
    BY_HANDLE_FILE_INFORMATION old_file{};
    file_stamp old_stamp;
    const bool found = target_path(dest.host, target_host, old_file, old_stamp) &&
                       (old_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // A target that is not the opened file, or was changed since, keeps what it
    // holds; the new text goes with the held handle.
    if (opened != nullptr && (!found || old_stamp != *opened)) {
        remove_on_close(state->file);
        return replace_not_opened;
    }
    if (!found) {
        return 1;
    }
    // The new file is the one open on the handle, and `replacement` still names it.
    HANDLE file = state->file;
    BY_HANDLE_FILE_INFORMATION new_file{};
    BY_HANDLE_FILE_INFORMATION named{};
    if (!GetFileInformationByHandle(file, &new_file) || !describe(source.host, named) ||
        (new_file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0 ||
        new_file.nNumberOfLinks != 1 || !same_file(new_file, named) ||
        new_file.dwVolumeSerialNumber != old_file.dwVolumeSerialNumber ||
        same_file(new_file, old_file)) {
        return 1;  // a rename across volumes could not be done in one step
    }
    // A read-only target refuses to be replaced; its attribute is put back when
    // the replace fails, so that a failure changes nothing. It is cleared before
    // the access list is taken: where the system keeps the two together (Wine's
    // permission bits), the new file must not come out read-only, or unable to
    // take its attributes.
    const DWORD target_attributes = old_file.dwFileAttributes;
    const bool unlock = (target_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (unlock &&
        !SetFileAttributesW(target_host.c_str(), (target_attributes & ~FILE_ATTRIBUTE_READONLY) != 0
                                                     ? target_attributes & ~FILE_ATTRIBUTE_READONLY
                                                     : FILE_ATTRIBUTE_NORMAL)) {
        return 1;
    }
    auto fail = [&] {
        if (unlock) {
            SetFileAttributesW(target_host.c_str(), target_attributes);
        }
        return 1;
    };
    // The target's access list goes to the new file through its handle; a file
    // made private must get it, or it would replace the target readable by no one else.
    std::vector<unsigned char> old_security;
    const bool have_list = access_list_of(target_host, old_file, old_security);
    if (have_list && !give_access_list(file, old_security) && state->private_file) {
        return fail();
    }
    bool renamed = rename_by_handle(file, target_host);
    if (!renamed) {
        const DWORD why = GetLastError();
        // Where the system cannot rename through a handle, by path, the handle
        // still held (it shares deleting for this).
        if (why == ERROR_INVALID_PARAMETER || why == ERROR_NOT_SUPPORTED ||
            why == ERROR_INVALID_FUNCTION || why == ERROR_CALL_NOT_IMPLEMENTED) {
            renamed = MoveFileExW(source.host.c_str(), target_host.c_str(),
                                  MOVEFILE_REPLACE_EXISTING) != 0;
        }
    }
    if (!renamed) {
        return fail();
    }
    // The target keeps its hidden and system attributes; like a new file it is
    // not read-only. The text is in place whatever this answers.
    set_attributes_by_handle(file, (new_file.dwFileAttributes & ~kept_attributes) |
                                       (target_attributes & kept_attributes));
    return 0;
}

}  // namespace talvoren::win

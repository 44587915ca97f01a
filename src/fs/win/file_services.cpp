#include "fs/win/file_services.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "fs/test_hooks.h"

namespace talvoren {

namespace win {

namespace {

bool wants_write(int flags) { return (flags & (open_write | open_read_write)) != 0; }

DWORD access_of(int flags) {
    if ((flags & open_read_write) != 0) {
        return GENERIC_READ | GENERIC_WRITE;
    }
    return (flags & open_write) != 0 ? GENERIC_WRITE : GENERIC_READ;
}

// The system enforces the DOS sharing modes itself.
DWORD share_of(int flags) {
    switch (flags & 0x70) {
        case share_deny_all:
            return 0;
        case share_deny_write:
            return FILE_SHARE_READ;
        case share_deny_read:
            return FILE_SHARE_WRITE;
        default:  // deny-none and the compatibility mode
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

constexpr std::int64_t ticks_per_second = 10000000;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t epoch_ticks = 116444736000000000LL;

}  // namespace

bool remove_on_close(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

file_time from_filetime(const FILETIME& time) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime) -
        epoch_ticks;
    std::int64_t seconds = ticks / ticks_per_second;
    std::int64_t rest = ticks % ticks_per_second;
    if (rest < 0) {
        rest += ticks_per_second;
        --seconds;
    }
    file_time out;
    out.seconds = seconds;
    out.nanoseconds = static_cast<std::int32_t>(rest * 100);
    return out;
}

bool to_filetime(const file_time& time, FILETIME& out) {
    if (time.nanoseconds < 0 || time.nanoseconds > 999999999) {
        return false;
    }
    const std::int64_t lowest = -epoch_ticks / ticks_per_second;
    const std::int64_t highest = (INT64_MAX - epoch_ticks) / ticks_per_second - 1;
    if (time.seconds < lowest || time.seconds > highest) {
        return false;
    }
    const std::uint64_t ticks = static_cast<std::uint64_t>(time.seconds * ticks_per_second +
                                                           epoch_ticks + time.nanoseconds / 100);
    out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

unsigned dos_attributes(DWORD attributes) {
    static_assert(FILE_ATTRIBUTE_REPARSE_POINT == attr_link, "the link bit is the system's");
    return static_cast<unsigned>(attributes &
                                 (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool win_file_services::lfn_on_drive_letter(char letter) { return drive_long_names(letter); }

int win_file_services::current_drive() { return current_letter() - 'A'; }

int win_file_services::directory_of(int drive_number, bool lfn, std::string& out) {
    char letter = current_letter();
    if (drive_number != 0) {
        if (drive_number < 1 || drive_number > 26) {
            return 1;
        }
        letter = static_cast<char>('A' + drive_number - 1);
    }
    if (!drive_exists(letter) || (lfn && !drive_long_names(letter))) {
        return 1;
    }
    std::string here(1, letter);
    here += ":.";
    win_path where;
    std::string full;
    if (!resolve(here, where) || !full_form_of(where, lfn, full)) {
        return 1;
    }
    out = full.substr(3);  // without "X:\"
    return 0;
}

int win_file_services::current_directory(int drive_number, std::string& out) {
    return directory_of(drive_number, false, out);
}

int win_file_services::lfn_get_current_dir(int drive_number, std::string& out) {
    return directory_of(drive_number, true, out);
}

int win_file_services::open(const std::string& path, int flags, int permission) {
    return open_file(path, flags, (permission & permit_write) == 0, false);
}

int win_file_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    return open_file(path, flags, (attributes & attr_read_only) != 0, true);
}

int win_file_services::open_file(const std::string& path, int flags, bool read_only_when_created,
                                 bool lfn) {
    // Every open of the system takes part in its sharing: none stands aside.
    if ((flags & open_unlocked) != 0) {
        return -1;
    }
    win_path where;
    if (!resolve(path, where) || (lfn && !where.long_names) || !where.named) {
        return -1;
    }
    const bool write = wants_write(flags);
    const bool create = (flags & open_create) != 0;
    const bool no_follow = (flags & open_no_follow) != 0;
    if ((flags & open_truncate) != 0 && !write) {
        return -1;  // nothing could cut the file through a read-only handle
    }
    // DELETE access lets a failed create remove its file, and lets the replace
    // rename the file through its handle.
    const DWORD access = access_of(flags) | (write || create ? DELETE : 0);
    const DWORD share = share_of(flags);
    const DWORD attributes =
        read_only_when_created ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if ((flags & open_temporary) != 0) {
        if (!write) {
            return -1;
        }
        // Renamed through its handle later, its access list replaced by the
        // target's: DELETE, WRITE_DAC and the deleting share that a rename by path
        // needs where the system cannot rename a handle.
        HANDLE file = create_temporary(where.host, access | WRITE_DAC | READ_CONTROL, attributes);
        return file == INVALID_HANDLE_VALUE ? -1 : add_handle(file, true);
    }
    // A create opens the entry itself, never a link's target: a link found there is
    // refused (no_follow) or opened again through the link, so that a dangling link
    // never makes a new file elsewhere.
    const bool own_entry = create || no_follow;
    HANDLE file = CreateFileW(where.host.c_str(), access, share, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING,
                              attributes | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    bool created = create && GetLastError() != ERROR_ALREADY_EXISTS;
    auto fail = [&]() {
        if (created) {
            remove_on_close(file);
        }
        CloseHandle(file);
        return -1;
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail();
    }
    if (!created && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && own_entry) {
        if (no_follow) {
            return fail();
        }
        CloseHandle(file);
        file = CreateFileW(where.host.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return -1;
        }
        if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return fail();
        }
    }
    // The tool's own names are never written into a file that another name
    // shares (a hard link).
    if (no_follow && !created && info.nNumberOfLinks > 1) {
        return fail();
    }
    // Read-only refuses every writer, also one the system would let through (an
    // administrator, or a host that maps the attribute to permissions).
    if (write && !created && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail();
    }
    // Only now, with the handle and its sharing held, may an existing file be cut.
    const LARGE_INTEGER zero{};
    if ((flags & open_truncate) != 0 && !created &&
        (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) &&
        (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file))) {
        return fail();
    }
    if ((flags & open_append) != 0 && !SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        return fail();
    }
    return add_handle(file);
}

int win_file_services::add_handle(HANDLE file, bool private_file) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i].file == INVALID_HANDLE_VALUE) {
            handles_[i] = open_handle{};
            handles_[i].file = file;
            handles_[i].private_file = private_file;
            return static_cast<int>(i);
        }
    }
    if (handles_.size() >= static_cast<std::size_t>(INT_MAX)) {
        CloseHandle(file);
        return -1;
    }
    open_handle state;
    state.file = file;
    state.private_file = private_file;
    handles_.push_back(state);
    return static_cast<int>(handles_.size() - 1);
}

win_file_services::open_handle* win_file_services::handle_of(
    const BY_HANDLE_FILE_INFORMATION& info) {
    for (open_handle& state : handles_) {
        BY_HANDLE_FILE_INFORMATION open{};
        if (state.file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(state.file, &open) &&
            open.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
            open.nFileIndexHigh == info.nFileIndexHigh &&
            open.nFileIndexLow == info.nFileIndexLow) {
            return &state;
        }
    }
    return nullptr;
}

win_file_services::open_handle* win_file_services::handle_state(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size() ||
        handles_[static_cast<std::size_t>(handle)].file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return &handles_[static_cast<std::size_t>(handle)];
}

namespace {

// Reads up to `count` bytes, from `offset` when it is not negative. A short read
// means the end of the file; each call asks for at most 1 GiB.
long read_file(HANDLE file, char* buffer, long count, std::int64_t offset) {
    constexpr long chunk = 1L << 30;
    long done = 0;
    while (done < count) {
        const long want = count - done < chunk ? count - done : chunk;
        DWORD got = 0;
        OVERLAPPED at{};
        if (offset >= 0) {
            const std::uint64_t where = static_cast<std::uint64_t>(offset + done);
            at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
        }
        if (!ReadFile(file, buffer + done, static_cast<DWORD>(want), &got,
                      offset >= 0 ? &at : nullptr)) {
            // Reading from at or behind the end answers end of file.
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return done > 0 ? done : -1;
        }
        done += static_cast<long>(got);
        if (static_cast<long>(got) < want) {
            break;
        }
    }
    return done;
}

}  // namespace

long win_file_services::read(int handle, char* buffer, long count) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    return read_file(state->file, buffer, count, -1);
}

long win_file_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || offset < 0 || count < 0 || (buffer == nullptr && count > 0) ||
        offset > INT64_MAX - count) {
        return -1;
    }
    return read_file(state->file, buffer, count, offset);
}

long win_file_services::write(int handle, const char* buffer, long count) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    constexpr long chunk = 1L << 30;
    long done = 0;
    while (done < count) {
        const long want = count - done < chunk ? count - done : chunk;
        DWORD put = 0;
        if (!WriteFile(state->file, buffer + done, static_cast<DWORD>(want), &put, nullptr) ||
            put == 0) {
            // A short count tells the caller the disk is full.
            if (done == 0) {
                return -1;
            }
            break;
        }
        done += static_cast<long>(put);
    }
    return done;
}

std::int64_t win_file_services::seek(int handle, std::int64_t offset, int origin) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || origin < seek_start || origin > seek_end) {
        return -1;
    }
    const DWORD method = origin == seek_start     ? FILE_BEGIN
                         : origin == seek_current ? FILE_CURRENT
                                                  : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(state->file, distance, &at, method)) {
        return -1;
    }
    return static_cast<std::int64_t>(at.QuadPart);
}

int win_file_services::close(int handle) {
    open_handle* state = handle_state(handle);
    if (state == nullptr) {
        return -1;
    }
    int result = 0;
    // A write after SetFileTime would move the time when the handle closes: the
    // time set on the handle is set again last, as the DOS service keeps it.
    if (state->time_set && !SetFileTime(state->file, nullptr, nullptr, &state->time)) {
        result = -1;
    }
    HANDLE file = state->file;
    *state = open_handle{};
    if (!CloseHandle(file)) {
        result = -1;
    }
    return result;
}

int win_file_services::get_file_time(int handle, file_time& time) {
    open_handle* state = handle_state(handle);
    FILETIME written{};
    if (state == nullptr || !GetFileTime(state->file, nullptr, nullptr, &written)) {
        return -1;
    }
    time = from_filetime(written);
    return 0;
}

int win_file_services::set_file_time(int handle, const file_time& time) {
    open_handle* state = handle_state(handle);
    FILETIME wanted{};
    if (state == nullptr || !to_filetime(time, wanted) ||
        !SetFileTime(state->file, nullptr, nullptr, &wanted)) {
        return -1;
    }
    state->time_set = true;
    state->time = wanted;
    return 0;
}

bool stamp_of(HANDLE file, file_stamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                           info.nFileSizeLow);
    stamp.modified = from_filetime(info.ftLastWriteTime);
    FILETIME changed{};
    changed.dwLowDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart & 0xFFFFFFFF);
    changed.dwHighDateTime =
        static_cast<DWORD>(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart) >> 32);
    stamp.changed = from_filetime(changed);
    return true;
}

int win_file_services::get_file_stamp(int handle, file_stamp& stamp) {
    open_handle* state = handle_state(handle);
    return state != nullptr && stamp_of(state->file, stamp) ? 0 : -1;
}

int win_file_services::flush_file(int handle) {
    open_handle* state = handle_state(handle);
    return state != nullptr && FlushFileBuffers(state->file) ? 0 : -1;
}

// A directory cannot be flushed through a handle of it here: the file system
// keeps its own entries in its journal, which the flush of each file's data
// does not wait for.
int win_file_services::flush_directories(const std::vector<std::string>&, std::size_t&) {
    return 0;
}

}  // namespace win

file_services& host_file_services() {
    static win::win_file_services* services = new win::win_file_services();
    return *services;
}

void add_test_drive(char letter, const std::string& host_root, bool long_names) {
    win::add_drive(letter, host_root, long_names);
}

void forget_host_state() { win::forget_all(); }

}  // namespace talvoren

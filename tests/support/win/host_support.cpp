// The Windows side of the test support: scratch directories under the system's
// temporary directory, the built binary run through CreateProcessW, and the
// host's view of files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "fs/win/file_services.h"
#include "fs/win/text.h"
#include "support/test_support.h"

namespace talvoren::test {

namespace {

// Scratch directories are TALVTEST\XXXXXXXX under the temporary directory: names
// that fit 8.3 have no separate short name. Wine makes a short name by hashing
// the long one, and among many similar long names in one directory (the scratch
// directories of tests running at once) two may share it, so that a short path
// leads into the wrong directory; real Windows keeps short names unique.
const char scratch_marker[] = "\\TALVTEST\\";

// Bad input marks the test as failed but does not stop it; the caller still gets whatever `out`
// holds.
std::wstring wide(const std::string& text) {
    std::wstring out;
    if (!win::to_wide(text, out)) {
        ADD_FAILURE() << "not UTF-8: " << text;
    }
    return out;
}

std::string utf8(const std::wstring& text) {
    std::string out;
    if (!win::to_utf8(text, out)) {
        ADD_FAILURE() << "not UTF-16";
    }
    return out;
}

// A host path with every '/' turned into the system's separator.
std::wstring host(const std::string& path) {
    std::wstring text = wide(path);
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
    }
    return text;
}

// GetLongPathNameW returns 0 when it fails, for example on a path that does not exist, and the
// size needed when the buffer is too small. In both cases the path is returned unchanged.
std::wstring long_form(const std::wstring& path) {
    wchar_t buffer[32768];
    const DWORD got = GetLongPathNameW(path.c_str(), buffer, 32768);
    return got > 0 && got < 32768 ? std::wstring(buffer, got) : path;
}

// The directory that holds this test program, where the tool is built beside it.
std::wstring program_directory() {
    wchar_t buffer[32768];
    const DWORD got = GetModuleFileNameW(nullptr, buffer, 32768);
    std::wstring path(buffer, got);
    return path.substr(0, path.rfind(L'\\'));
}

std::string read_all(HANDLE file) {
    std::string text;
    char chunk[65536];
    DWORD got = 0;
    // Serves pipes and files alike: a read from a pipe fails once its last write handle is closed,
    // and a read at the end of a file succeeds with 0 bytes.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        text.append(chunk, got);
    }
    return text;
}

}  // namespace

scratch_dir::scratch_dir() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD got = GetTempPathW(MAX_PATH + 1, temp);
    if (got == 0 || got > MAX_PATH) {
        ADD_FAILURE() << "no temporary directory";
        return;
    }
    std::wstring base = long_form(std::wstring(temp, got));
    // GetTempPathW ends its result with a backslash; without removing it the path would hold two
    // in a row and no longer be in plain form.
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    base += L"\\TALVTEST";
    // The result is ignored because the directory may exist already, from an earlier run or
    // another test. If it really cannot be made, every attempt below fails and is reported.
    CreateDirectoryW(base.c_str(), nullptr);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long seed =
            GetTickCount64() ^ (GetCurrentProcessId() * 7919ull) ^ (++counter * 104729ull);
        wchar_t name[32];
        swprintf(name, 32, L"%08llX", seed & 0xFFFFFFFFull);
        std::wstring candidate = base + L"\\" + name;
        // CreateDirectoryW fails when the name exists, so success means that this object made the
        // directory and no other test shares it. A clash only leads to the next attempt.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = utf8(candidate);
            return;
        }
    }
    // path_ stays empty here, and the destructor then removes nothing.
    ADD_FAILURE() << "cannot make a scratch directory";
}

scratch_dir::~scratch_dir() {
    // Removes only what this object made: a scratch directory of its own name.
    if (path_.find(scratch_marker) == std::string::npos) {
        return;
    }
    const std::filesystem::path root(host(path_));
    // The calls that take `ec` report errors through it instead of throwing, which matters because
    // an exception leaving a destructor ends the program.
    std::error_code ec;
    // Read-only entries are made writable so that they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(root, ec);
}

std::string scratch_dir::dos() const { return dos_path(path_) + "\\"; }

// A host path already has its drive here, so only the separators differ.
std::string dos_path(const std::string& host_path) {
    std::string dos = host_path;
    for (char& c : dos) {
        if (c == '/')
            c = '\\';
    }
    return dos;
}

// True for directories as well as files.
bool file_exists(const std::string& host_path) {
    return GetFileAttributesW(host(host_path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

run_result run_tool(const std::vector<std::string>& args, const std::string& cwd) {
    run_result result;
    const std::wstring program = program_directory() + L"\\" + wide(TALVOREN_BINARY);
    // The program is quoted because its path may hold blanks. The tail is added without further
    // quoting, so the tool receives it exactly as command_tail_of built it.
    std::wstring line = L"\"" + program + L"\" " + wide(command_tail_of(args));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed";
        return result;
    }
    // CreatePipe made both ends inheritable, but the child is meant to get only the write end;
    // CreateProcessW below passes on every inheritable handle.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    // Standard error goes to a file so that no pipe can fill up while the other
    // is read.
    wchar_t temp[MAX_PATH + 1];
    wchar_t err_name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // With 0 as its number this call also creates the file, which is why CREATE_ALWAYS opens it
    // again below. It is deleted when the last handle to it closes, so no path out of this
    // function has to remove it.
    GetTempFileNameW(temp, L"tve", 0, err_name);
    HANDLE err =
        CreateFileW(err_name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out_write;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring directory = host(cwd);
    // CreateProcessW may write into the command line, so it gets the string's own buffer rather
    // than a constant.
    const BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, directory.c_str(), &startup, &process);
    // This must come before read_all: while the test itself held a write handle, the pipe would
    // never report its end and the read would wait forever.
    CloseHandle(out_write);
    CloseHandle(in);
    if (!started) {
        ADD_FAILURE() << "cannot start the tool: " << GetLastError();
        CloseHandle(out_read);
        CloseHandle(err);
        return result;
    }
    // Reading comes before waiting because a tool that writes more than the pipe holds stops until
    // someone reads, and neither side would then go on.
    result.out = read_all(out_read);
    CloseHandle(out_read);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The child wrote through an inherited copy of this handle, which shares its file position, so
    // that position now stands behind the last byte written.
    SetFilePointer(err, 0, nullptr, FILE_BEGIN);
    result.err = read_all(err);
    CloseHandle(err);
    return result;
}

void set_read_only(const std::string& host_path, bool read_only) {
    const std::wstring path = host(host_path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << host_path;
    DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY)
                             : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // Clearing the read-only bit of a file with no other attribute leaves 0, and
    // FILE_ATTRIBUTE_NORMAL is the system's way to say "no attributes".
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL))
        << host_path;
}

void hide_dot_entry(const std::string& host_path) {
    const std::wstring path = host(host_path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << host_path;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) << host_path;
}

bool is_read_only(const std::string& host_path) {
    const DWORD attributes = GetFileAttributesW(host(host_path).c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << host_path;
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // count as read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

file_time modified_time_of(const std::string& host_path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(host(host_path).c_str(), GetFileExInfoStandard, &data))
        << host_path;
    return win::from_filetime(data.ftLastWriteTime);
}

void set_modified_time(const std::string& host_path, const file_time& time) {
    FILETIME wanted{};
    ASSERT_TRUE(win::to_filetime(time, wanted));
    // FILE_FLAG_BACKUP_SEMANTICS lets this open a directory too, and the sharing flags let it
    // succeed while others have the file open.
    HANDLE file = CreateFileW(host(host_path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << host_path;
    // The two nulls leave the creation and last-access times as they are.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &wanted));
    CloseHandle(file);
}

const char* reserve_range(std::size_t size) {
    return static_cast<const char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

void release_range(const char* range, std::size_t) {
    // MEM_RELEASE requires a size of 0 and the exact address that reserve_range returned; it frees
    // the whole range, so the size parameter goes unused.
    VirtualFree(const_cast<char*>(range), 0, MEM_RELEASE);
}

file_holder::file_holder(const std::string& host_path) {
    // A share mode of 0 makes other attempts to open the file for reading or writing fail until
    // this handle closes. The call itself fails if someone already has the file open for reading
    // or writing.
    HANDLE file = CreateFileW(host(host_path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot hold " << host_path;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

file_holder::~file_holder() {
    // -1 means that nothing was opened, as after a failed constructor.
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

}  // namespace talvoren::test

/*
 * Runs a program as a Windows child process and collects its exit code. guard_tool finds the
 * executable, and start_tool launches it with its standard streams on NUL. The process handle
 * travels as a tool_process through an optional kill_tool to wait_tool, which closes it.
 */
#include "support/spawn_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "fs/win/text.h"
#include "support/test_support.h"

namespace talvoren::test {

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out;
    if (!win::to_wide(text, out)) {
        ADD_FAILURE() << "not UTF-8: " << text;
    }
    return out;
}

}  // namespace

std::string guard_tool() {
    wchar_t other[32768];
    // The call gives 0 for an unset variable and the needed size for a value that does not fit;
    // both lead to the path beside the running test program.
    const DWORD got = GetEnvironmentVariableW(L"TALVOREN_GUARD_TOOL", other, 32768);
    std::string out;
    if (got > 0 && got < 32768 && win::to_utf8(std::wstring(other, got), out)) {
        return out;
    }
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    std::wstring path(buffer, length);
    path = path.substr(0, path.rfind(L'\\') + 1) + wide(TALVOREN_BINARY);
    if (!win::to_utf8(path, out)) {
        ADD_FAILURE() << "the program's path is not UTF-16";
    }
    return out;
}

tool_process start_tool(const std::string& tool, const std::vector<std::string>& args,
                        const std::string& cwd) {
    const std::wstring program = wide(tool);
    std::wstring line = L"\"" + program + L"\" " + wide(command_tail_of(args));
    // The child can use the NUL handles only because they are inheritable here and CreateProcessW
    // is told to inherit.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::wstring directory = wide(cwd);
    for (wchar_t& c : directory) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    const BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, directory.c_str(), &startup, &process);
    CloseHandle(in);
    CloseHandle(out);
    if (!started) {
        return 0;
    }
    CloseHandle(process.hThread);
    return reinterpret_cast<tool_process>(process.hProcess);
}

// The handle stays open, so wait_tool must still follow; it then gives 137.
void kill_tool(tool_process process) { TerminateProcess(reinterpret_cast<HANDLE>(process), 137); }

// Call it once for each process, since it closes the handle; a failed wait or query gives -1.
int wait_tool(tool_process process) {
    HANDLE handle = reinterpret_cast<HANDLE>(process);
    DWORD code = 0;
    const bool ok =
        WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &code);
    CloseHandle(handle);
    return ok ? static_cast<int>(code) : -1;
}

}  // namespace talvoren::test

/*
 * Waits for a key on a Windows console and switches standard output and error to binary.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "fs/host.h"

namespace talvoren {

void wait_for_key() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &saved)) {
        return;  // not a console: never wait
    }
    // Without line input the read returns at the first key, not at Enter.
    if (SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))) {
        wchar_t key = 0;
        DWORD got = 0;
        ReadConsoleW(input, &key, 1, &got, nullptr);
        SetConsoleMode(input, saved);
    }
}

void prepare_standard_streams() {
    // In text mode the C runtime would expand each line feed to CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace talvoren

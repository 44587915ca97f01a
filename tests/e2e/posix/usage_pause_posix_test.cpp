// The usage text on a terminal: it waits for a key between its two parts, and
// only there; without a terminal it runs straight through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char first_part_end[] = "Press any key...";
const char second_part_start[] = "The library file is a text file";

// Reads what `fd` gives within `milliseconds` (until its end when that comes
// first) and appends it to `text`; false once the other side is gone.
bool read_for(int fd, int milliseconds, std::string& text) {
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, milliseconds) > 0) {
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            return false;  // on Linux a terminal whose other side closed answers EIO
        }
        text.append(chunk, static_cast<std::size_t>(got));
        milliseconds = 50;  // the rest of a burst comes at once
    }
    return true;
}

// Waits up to `seconds` for `pid`; its exit code, or -1 when it is still running
// (it is then killed).
int exit_code_within(pid_t pid, int seconds) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(100000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Whether `pid` has not ended yet; an ended one is left to be waited for.
bool still_running(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

TEST(UsagePausePosix, OnATerminalTheUsageWaitsForAKey) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const std::string terminal = ::ptsname(master);
    scratch_dir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A session of its own, with the terminal as its controlling one.
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);
        if (slave < 0 || ::chdir(dir.path().c_str()) != 0) {
            _exit(126);
        }
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::execl(TALVOREN_BINARY, TALVOREN_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    for (int tries = 0; tries < 200 && shown.find(first_part_end) == std::string::npos; ++tries) {
        if (!read_for(master, 100, shown)) {
            break;
        }
    }
    ASSERT_NE(shown.find(first_part_end), std::string::npos) << shown;
    // The tool waits: nothing more comes, and it does not end.
    read_for(master, 500, shown);
    EXPECT_EQ(shown.find(second_part_start), std::string::npos) << shown;
    EXPECT_TRUE(still_running(pid));
    ASSERT_EQ(::write(master, "x", 1), 1);
    for (int tries = 0; tries < 200 && read_for(master, 100, shown);) {
        if (shown.find("insufficient memory") != std::string::npos) {
            break;  // the second part's last words
        }
        ++tries;
    }
    EXPECT_EQ(exit_code_within(pid, 10), 0);
    const std::size_t second = shown.find(second_part_start);
    EXPECT_NE(second, std::string::npos) << shown;
    EXPECT_GT(second, shown.find(first_part_end));
    ::close(master);
}

// Standard input a pipe that stays open and never gives a byte: the whole usage
// text comes without waiting.
TEST(UsagePausePosix, WithoutATerminalTheUsageDoesNotWait) {
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    scratch_dir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) {
            _exit(126);
        }
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(input[1]);
        ::close(output[0]);
        ::execl(TALVOREN_BINARY, TALVOREN_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    EXPECT_EQ(exit_code_within(pid, 10), 0);
    std::string shown;
    while (read_for(output[0], 100, shown)) {
    }
    ::close(input[1]);
    ::close(output[0]);
    const std::size_t second = shown.find(second_part_start);
    EXPECT_NE(second, std::string::npos) << shown;
    EXPECT_GT(second, shown.find(first_part_end));
}

}  // namespace
}  // namespace talvoren::test

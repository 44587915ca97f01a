#include "base/fatal.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "base/run_error.h"

namespace talvoren {
namespace {

// Errors and fatal() share one formatter.
TEST(MakeError, FillsArgumentsLiterallyAndAcceptsLongMessages) {
    run_error e = make_error(3, "id \"%s\" x %d", "%d%s%n", 7);
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message, "id \"%d%s%n\" x 7");

    std::string id(10000, 'i');
    e = make_error(3, "a \"%s\", b \"%s\"", id.c_str(), id.c_str());
    EXPECT_EQ(e.message, "a \"" + id + "\", b \"" + id + "\"");
}

// A thread that works ahead of the run meets a shortage as bad_alloc, on its
// own: the handler ends the run as before on every other thread.
TEST(OutOfMemory, ThrowsOnAThreadThatAskedAndOnThatThreadOnly) {
    const std::new_handler before = std::get_new_handler();
    install_out_of_memory_handler();
    const std::new_handler handler = std::get_new_handler();
    bool thrown = false;
    std::thread worker([&] {
        throw_on_out_of_memory_here();
        try {
            handler();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
    });
    worker.join();
    std::set_new_handler(before);
    EXPECT_TRUE(thrown);
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
    EXPECT_EXIT(
        {
            send_messages_to_stderr();
            std::thread other([handler] { handler(); });
            other.join();
        },
        ::testing::ExitedWithCode(5), "^TALVOREN: out of memory\n$");
#endif
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// fatal() prints its message and ends the process with its code; here its
// messages go to standard error, where the death test reads them.
TEST(Fatal, PrintsTheMessageAndEndsTheProcessWithItsCode) {
    EXPECT_EXIT(
        {
            send_messages_to_stderr();
            fatal(3, "id \"%s\" x %d", "%d%s%n", 7);
        },
        ::testing::ExitedWithCode(3), "^TALVOREN: id \"%d%s%n\" x 7\n$");
    // An empty format (not a literal, as a caller's table might hold it) prints
    // nothing.
    const char* empty_format = "";
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    EXPECT_EXIT(
        {
            send_messages_to_stderr();
            fatal(4, empty_format);
        },
        ::testing::ExitedWithCode(4), "^$");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

TEST(Fatal, FailedAllocationEndsWithOutOfMemory) {
    EXPECT_EXIT(
        {
            send_messages_to_stderr();
            install_out_of_memory_handler();
            std::new_handler handler = std::get_new_handler();
            if (handler != nullptr) {
                handler();
            }
        },
        ::testing::ExitedWithCode(5), "^TALVOREN: out of memory\n$");
}

TEST(CheckAlloc, NullEndsWithOutOfMemory) {
    int value = 0;
    EXPECT_EQ(check_alloc(&value), &value);
    EXPECT_EXIT(
        {
            send_messages_to_stderr();
            check_alloc(static_cast<char*>(nullptr));
        },
        ::testing::ExitedWithCode(5), "^TALVOREN: out of memory\n$");
}
#endif

}  // namespace
}  // namespace talvoren

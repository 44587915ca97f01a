#include "base/fatal.h"

#include <gtest/gtest.h>

#include <new>

#include "support/test_support.h"

namespace talvoren {
namespace {

using test::expect_fatal;
using test::fatal_error;

TEST(Fatal, FillsArgumentsLiterallyAndAcceptsLongMessages) {
    fatal_error e = expect_fatal([] { fatal(3, "id \"%s\" x %d", "%d%s%n", 7); });
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message, "id \"%d%s%n\" x 7");

    std::string id(10000, 'i');
    e = expect_fatal([&] { fatal(3, "a \"%s\", b \"%s\"", id.c_str(), id.c_str()); });
    EXPECT_EQ(e.message, "a \"" + id + "\", b \"" + id + "\"");

    // An empty format (not a literal, as a caller's table might hold it).
    const char* empty_format = "";
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    e = expect_fatal([&] { fatal(4, empty_format); });
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    EXPECT_EQ(e.code, 4);
    EXPECT_EQ(e.message, "");
}

TEST(Fatal, FailedAllocationEndsWithOutOfMemory) {
    install_out_of_memory_handler();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    fatal_error e = expect_fatal([&] { handler(); });
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "out of memory");
    std::set_new_handler(nullptr);
}

TEST(CheckAlloc, NullEndsWithOutOfMemory) {
    int value = 0;
    EXPECT_EQ(check_alloc(&value), &value);
    fatal_error e = expect_fatal([] { check_alloc(static_cast<char*>(nullptr)); });
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "out of memory");
}

}  // namespace
}  // namespace talvoren

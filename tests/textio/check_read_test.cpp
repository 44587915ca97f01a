/*
 * Checks that read_error turns a failed read and a too long line into an error with its code and
 * message, and lets line lengths and the end of the file (-1) pass.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "textio/line_reader.h"

namespace talvoren {
namespace {

using test::expect_thrown_error;
using test::thrown_error;

TEST(CheckRead, EndsTheRunOnFailureAndTooLongLines) {
    const struct {
        int result;
        int code;
        // The %s belongs to the file name and must come out unchanged, so the name may not be used
        // as a format string.
        const char* message;
    } cases[] = {
        {-3, 2, "error reading from \"a%s.txt\""},
        {-2, 4, "string too long in \"a%s.txt\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        thrown_error e =
            expect_thrown_error([&] { test::throw_if_error(read_error(c.result, "a%s.txt")); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
    }
    for (int passes : {-1, 0, 1, 1022}) {
        EXPECT_FALSE(read_error(passes, "x"));
    }
}

}  // namespace
}  // namespace talvoren

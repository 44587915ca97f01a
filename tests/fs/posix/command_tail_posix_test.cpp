#include <gtest/gtest.h>

#include <string>

#include "fs/host.h"

namespace talvoren {
namespace {

TEST(CommandTailPosix, QuotesBlanksAndTurnsSlashesInPaths) {
    const char* argv[] = {"talvoren", "src/*.c", "/Lconf/lib.ini", "/V1",    "/dout/dir",
                          "/B//",     "",        "two words",      "a\"b c", "/X"};
    std::string tail = host_command_tail(10, argv);
    EXPECT_EQ(tail, "src\\*.c /Lconf\\lib.ini /V1 /dout\\dir /B// \"\" \"two words\" a\"b c /X");
}

}  // namespace
}  // namespace talvoren

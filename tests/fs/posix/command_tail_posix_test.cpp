#include <gtest/gtest.h>

#include <string>

#include "fs/host.h"

namespace talvoren {
namespace {

// Every word that is not an option is a file pattern, written as a POSIX user
// writes paths; option values other than paths keep their slashes.
TEST(CommandTailPosix, QuotesBlanksAndTurnsSlashesInPaths) {
    const char* argv[] = {"talvoren", "src/*.c",  "/Lconf/lib.ini", "/V1",    "/dout/dir",
                          "/B//",     "",         "two words",      "a\"b c", "/X",
                          "db/p.h",   "my dir/q", "/Ia/b"};
    std::string tail = host_command_tail(13, argv);
    EXPECT_EQ(tail,
              "src\\*.c /Lconf\\lib.ini /V1 /dout\\dir /B// \"\" \"two words\" a\"b c /X db\\p.h "
              "\"my dir\\q\" /Ia/b");
}

}  // namespace
}  // namespace talvoren

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A /P value is a path wherever it stands; a first word that begins with /P keeps
// its option slash, so the driver can tell a project file from a pattern.
TEST(CommandTailPosix, ProjectFileValuesArePaths) {
    const struct {
        std::vector<const char*> args;
        const char* tail;
    } cases[] = {
        {{"talvoren", "/Pci/t.rsp", "/C"}, "/Pci\\t.rsp /C"},
        {{"talvoren", "/proj/x.c", "/pa/b.rsp"}, "/proj\\x.c /pa\\b.rsp"},
        {{"talvoren", "/Lproj/x.c", "/V1"}, "\\Lproj\\x.c /V1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_command_tail(static_cast<int>(c.args.size()), c.args.data()), c.tail);
    }
    EXPECT_EQ(host_argument_word("/Pa/b", false), "/Pa\\b");
    EXPECT_EQ(host_argument_word("/Va/b", false), "/Va/b");
    EXPECT_EQ(host_argument_word("/Va/b", true), "\\Va\\b");
}

}  // namespace
}  // namespace talvoren

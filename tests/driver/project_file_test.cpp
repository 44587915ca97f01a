// The words of a project file's text, and the faults of reading one.
#include "driver/project_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "fs/host.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

// expand_project_files' words; its error thrown as thrown_error.
std::vector<std::string> expanded_words(const std::vector<std::string>& typed) {
    std::vector<std::string> expanded;
    test::throw_if_error(expand_project_files(fs(), typed, expanded));
    return expanded;
}

using words = std::vector<std::string>;

TEST(ProjectFileWords, LinesSplitAsTheCommandTail) {
    const struct {
        std::string text;
        words expected;
    } cases[] = {
        {"", {}},
        {"a b  c\n", {"a", "b", "c"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"\n\r\n   \n\t\n", {"\t"}},  // a tab is text, as on the command line
        {"# all\n  # indented\n#\nx # not a comment\n", {"x", "#", "not", "a", "comment"}},
        {"\"two words\" /B\"<!--\" \"\"\n", {"two words", "/B\"<!--\"", ""}},
        {"\"open quote\nnext\n", {"open quote", "next"}},
        {"\xEF\xBB\xBF/V1\n", {"/V1"}},
        {"a\xEF\xBB\xBF\n", {"a\xEF\xBB\xBF"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_file_words(c.text), c.expected) << c.text;
    }
}

// A project file that the services cannot read ends the run with code 1, as one
// that does not exist does.
TEST(ExpandProjectFiles, AFileThatCannotBeReadEndsTheRun) {
    test::scratch_dir dir;
    test::write_file(dir / "t.rsp", "a.c /V1\n");
    const std::string path = test::dos_path(dir / "t.rsp");
    test::recording_services faults;
    faults.fail("read", 1, test::fault_mode::from_then_on);
    test::fs_override use(&faults);
    const test::thrown_error e = test::expect_thrown_error([&] {
        expanded_words({"", "x.c", "/P" + path});
    });
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "could not read project file \"" + path + "\"");
}

// On a host whose paths use "/", word 1 "/Pname" may be the pattern of a root
// directory's file: one that exists there keeps that meaning, else the word
// names a project file.
TEST(ExpandProjectFiles, WordOneNamingAFileAtTheRootStaysThePattern) {
    if (host_path_separator() != '/') {
        GTEST_SKIP() << "only where paths use a slash";
    }
    test::memory_file_services mem;
    mem.write_file("C:\\Pname.c", "x");
    mem.write_file("C:\\name.rsp", "a.c /V1\n");
    test::fs_override use(&mem);
    EXPECT_EQ(expanded_words({"", "/Pname.c", "/Llib"}), words({"", "\\Pname.c", "/Llib"}));
    EXPECT_EQ(expanded_words({"", "/Pname.rsp", "/Llib"}), words({"", "a.c", "/V1", "/Llib"}));
    const test::thrown_error e = test::expect_thrown_error([] {
        expanded_words({"", "/Pnone.c"});
    });
    EXPECT_EQ(e.code, 1);
}

}  // namespace
}  // namespace talvoren

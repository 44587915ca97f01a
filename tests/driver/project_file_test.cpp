// The words of a project file's text, and the faults of reading one.
#include "driver/project_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren {
namespace {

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
    test::fault_file_services faults;
    faults.failing = {"read"};
    test::fs_override use(&faults);
    const test::fatal_error e = test::expect_fatal([&] {
        std::vector<std::string> expanded;
        test::throw_if_error(expand_project_files({"", "x.c", "/P" + path}, expanded));
    });
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "could not read project file \"" + path + "\"");
}

}  // namespace
}  // namespace talvoren

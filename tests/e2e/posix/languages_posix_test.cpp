// The check of /T /A as a patch: what it prints on standard output, applied with
// git apply and with patch -p1, makes exactly the files the same run without /C
// writes, sections added at the tops of files included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[license:1]\nCopyright X.\n[notice:1]\n";

const std::vector<std::pair<std::string, std::string>> sources = {
    {"run.sh", "#!/bin/sh\necho\n"},
    {"a.c", "int a;\r\n"},
    {"b.cc", "// TALV:license.\nold\n// /TALV:license.\n"},
    {"README.md", "# Title\n"},
    {"empty.py", ""},
    {"last.py", "x = 1"},
    {"page.html", "<!DOCTYPE html>\n<html>\n"},
};

void make_tree(const std::string& root) {
    make_dir(root);
    make_dir(root + "/src");
    write_file(root + "/lib.ini", library_text);
    for (const auto& [name, text] : sources) {
        write_file(root + "/src/" + name, text);
    }
}

TEST(LanguagesPosix, TheCheckOfAnAdditionIsAPatch) {
    scratch_dir scratch;
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    make_tree(checked);
    make_tree(ran);
    const std::vector<std::string> args = {"src/*", "/Llib.ini", "/V1",
                                           "/T",    "/Alicense", "/Anotice"};
    std::vector<std::string> check_args = args;
    check_args.push_back("/C");
    const run_result check = run_tool(check_args, checked);
    EXPECT_EQ(check.exit_code, 6) << check.err;
    EXPECT_EQ(check.out.find("Processing"), std::string::npos) << check.out;
    ASSERT_EQ(run_tool(args, ran).exit_code, 0);

    for (patch_tool tool : {patch_tool::git_apply, patch_tool::patch_p1}) {
        if (!patch_tool_available(tool)) {
            continue;
        }
        SCOPED_TRACE(patch_tool_name(tool));
        const std::string copy = scratch / (tool == patch_tool::git_apply ? "git" : "patch");
        make_tree(copy);
        const apply_result applied = apply_diff(tool, copy, scratch / "check.patch", check.out);
        ASSERT_EQ(applied.exit_code, 0) << applied.output << check.out;
        for (const auto& source : sources) {
            SCOPED_TRACE(source.first);
            EXPECT_EQ(read_file(copy + "/src/" + source.first),
                      read_file(ran + "/src/" + source.first));
        }
    }
    // The written tree is up to date for the same check.
    const run_result again = run_tool(check_args, ran);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, "");
}

}  // namespace
}  // namespace talvoren::test

// What the commit leaves on disk where the host is POSIX: permission bits kept
// and links at the temporary name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const std::string temporary = "TALVOREN.$$$";
const char library_text[] = "[x:1]\nnew\n";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";

TEST(MergeCommitPosix, InPlaceReplaceKeepsTheExecutableBit) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\necho new\n");
    write_file(dir / "run.sh", "#!/bin/sh\n# TALV:x.\necho old\n# /TALV:x.\n");
    ASSERT_EQ(::chmod((dir / "run.sh").c_str(), 0750), 0);
    set_modified_time(dir / "run.sh", {978307200, 0});
    run_result r = run_tool({"run.sh", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "run.sh"), "#!/bin/sh\n# TALV:x.\necho new\n# /TALV:x.\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // Dated at the time of the writing.
    EXPECT_NE(modified_time_of(dir / "run.sh").seconds, 978307200);
}

// A link placed at the temporary name must not send the new text into the file it
// names: the run stops before anything is written, and both files stay as they were.
TEST(MergeCommitPosix, LinkAtTheTemporaryNameIsNotFollowed) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "a.c", with_section);
    write_file(dir / "victim.txt", "someone else's data\n");
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / temporary).c_str()), 0);
    run_result r = run_tool({"a.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)\n");
    EXPECT_EQ(read_file(dir / "victim.txt"), "someone else's data\n");
    EXPECT_EQ(read_file(dir / "a.c"), with_section);
}

}  // namespace
}  // namespace talvoren::test

// What the commit leaves on disk, through the built binary: in place and with a
// destination, with and without substitutions, and the refused outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const std::string temporary = "TALVOREN.$$$";
const char library_text[] = "[x:1]\nnew\n";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char replaced[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A last-write time far from now, so that a copy that kept it is recognised.
const timespec old_time = {978307200, 123456789};  // 2001-01-01

void set_old_time(const std::string& path) {
    timespec times[2] = {old_time, old_time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool has_old_time(const std::string& path) {
    struct stat st = stat_of(path);
    return st.st_mtim.tv_sec == old_time.tv_sec && st.st_mtim.tv_nsec == old_time.tv_nsec;
}

TEST(MergeCommit, InPlaceWithoutSectionsLeavesTheFileAsItWas) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "plain.c", "no sections\nat all");
    set_old_time(dir / "plain.c");
    run_result r = run_tool({"plain.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Processing \"plain.c\": completed - 0 substitution(s)\n");
    EXPECT_EQ(read_file(dir / "plain.c"), "no sections\nat all");
    EXPECT_TRUE(has_old_time(dir / "plain.c"));
    EXPECT_FALSE(file_exists(dir / temporary));
}

TEST(MergeCommit, InPlaceReadOnlySourceIsUpdatedAndWritable) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "ro.c", with_section);
    ASSERT_EQ(::chmod((dir / "ro.c").c_str(), 0444), 0);
    run_result r = run_tool({"ro.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "ro.c"), replaced);
    EXPECT_NE(stat_of(dir / "ro.c").st_mode & S_IWUSR, 0u);
    EXPECT_FALSE(file_exists(dir / temporary));
}

TEST(MergeCommit, InPlaceReplaceKeepsTheExecutableBit) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\necho new\n");
    write_file(dir / "run.sh", "#!/bin/sh\n# TALV:x.\necho old\n# /TALV:x.\n");
    ASSERT_EQ(::chmod((dir / "run.sh").c_str(), 0750), 0);
    set_old_time(dir / "run.sh");
    run_result r = run_tool({"run.sh", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "run.sh"), "#!/bin/sh\n# TALV:x.\necho new\n# /TALV:x.\n");
    EXPECT_EQ(stat_of(dir / "run.sh").st_mode & 07777, 0750u);
    // Dated at the time of the writing.
    EXPECT_FALSE(has_old_time(dir / "run.sh"));
}

TEST(MergeCommit, DestinationCopiesCarryTheSourceTimeOnlyWhenUnchanged) {
    scratch_dir dir;
    make_dir(dir / "src");
    make_dir(dir / "out");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "src/plain.c", "no sections\nlast line");
    write_file(dir / "src/sect.c", with_section);
    write_file(dir / "out/sect.c", "an earlier file of that name");
    set_old_time(dir / "src/plain.c");
    set_old_time(dir / "src/sect.c");
    run_result r = run_tool({"src/*.c", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              "Processing \"plain.c\": completed - 0 substitution(s)\n"
              "Processing \"sect.c\": completed - 1 substitution(s)\n");
    // The sources stay as they were.
    EXPECT_EQ(read_file(dir / "src/plain.c"), "no sections\nlast line");
    EXPECT_EQ(read_file(dir / "src/sect.c"), with_section);
    EXPECT_TRUE(has_old_time(dir / "src/sect.c"));
    // The unchanged copy is the scanned text with the source's time.
    EXPECT_EQ(read_file(dir / "out/plain.c"), "no sections\nlast line\n");
    EXPECT_TRUE(has_old_time(dir / "out/plain.c"));
    EXPECT_EQ(read_file(dir / "out/sect.c"), replaced);
    EXPECT_FALSE(has_old_time(dir / "out/sect.c"));
    EXPECT_FALSE(file_exists(dir / ("src/" + temporary)));
    EXPECT_FALSE(file_exists(dir / ("out/" + temporary)));
}

TEST(MergeCommit, DestinationTakesTheLongName) {
    scratch_dir dir;
    make_dir(dir / "out");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "index.html", "<!-- TALV:x. -->\nold\n<!-- /TALV:x. -->\n");
    write_file(dir / "My Notes.txt", "# TALV:x.\n# /TALV:x.\n");
    run_result r = run_tool({"*", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "out/index.html"), "<!-- TALV:x. -->\nnew\n<!-- /TALV:x. -->\n");
    EXPECT_EQ(read_file(dir / "out/My Notes.txt"), "# TALV:x.\nnew\n# /TALV:x.\n");
    EXPECT_FALSE(file_exists(dir / "out/INDEX~1.HTM"));
    EXPECT_NE(r.out.find("Processing \"index.html\": completed - 1 substitution(s)\n"),
              std::string::npos);
}

TEST(MergeCommit, DestinationEqualToTheSourceDirectoryIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "main.c", with_section);
    run_result r = run_tool({"main.c", "/Llib.ini", "/V1", "/D."}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not write file \"main.c\" (source = dest?)\n");
    EXPECT_EQ(read_file(dir / "main.c"), with_section);
}

TEST(MergeCommit, LeftoverTemporaryFileSelectedInPlaceIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / temporary, with_section);
    run_result r = run_tool({"*.$$$", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)\n");
    EXPECT_EQ(read_file(dir / temporary), with_section);
}

TEST(MergeCommit, SourceThatCannotBeOpened) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "busy.c", with_section);
    // Another program holds the file for writing.
    int fd = ::open((dir / "busy.c").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    run_result r = run_tool({"busy.c", "/Llib.ini", "/V1"}, dir.path());
    ::close(fd);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not open file \"busy.c\"\n");
    EXPECT_EQ(read_file(dir / "busy.c"), with_section);
    EXPECT_FALSE(file_exists(dir / temporary));
}

}  // namespace
}  // namespace talvoren::test

namespace talvoren::test {
namespace {

// A link placed at the temporary name must not send the new text into the file it
// names: the run stops before anything is written, and both files stay as they were.
TEST(MergeCommit, LinkAtTheTemporaryNameIsNotFollowed) {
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

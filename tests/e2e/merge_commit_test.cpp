// What the commit leaves on disk, through the built binary: in place and with a
// destination, with and without substitutions, and the refused outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const std::string temporary = "TALVOREN.$$$";
const char library_text[] = "[x:1]\nnew\n";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
// This differs from with_section only in the line between the tags. The tags are in the style
// guessed for .c, so the runs on .c files need no /B or /E.
const char replaced[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

// A last-write time far from now, so that a copy that kept it is recognised; in
// 100 ns steps, which every host keeps exactly.
const file_time old_time = {978307200, 123456700};  // 2001-01-01

void set_old_time(const std::string& path) { set_modified_time(path, old_time); }

// Compares exactly, with no tolerance, so a file written during the test, which gets the current
// time, does not pass.
bool has_old_time(const std::string& path) {
    const file_time t = modified_time_of(path);
    return t.seconds == old_time.seconds && t.nanoseconds == old_time.nanoseconds;
}

TEST(MergeCommit, InPlaceWithoutSectionsLeavesTheFileAsItWas) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    // The text has no final line end. Output that is written gets one, as the destination test
    // below shows, so even a rewrite without substitutions would be noticed here.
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
    // Read-only does not stop an in-place update, and the result does not take the attribute over.
    set_read_only(dir / "ro.c", true);
    run_result r = run_tool({"ro.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "ro.c"), replaced);
    EXPECT_FALSE(is_read_only(dir / "ro.c"));
    EXPECT_FALSE(file_exists(dir / temporary));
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
    EXPECT_EQ(sorted_lines(r.out),
              "Processing \"plain.c\": completed - 0 substitution(s)\n"
              "Processing \"sect.c\": completed - 1 substitution(s)\n");
    // The sources stay as they were.
    EXPECT_EQ(read_file(dir / "src/plain.c"), "no sections\nlast line");
    EXPECT_EQ(read_file(dir / "src/sect.c"), with_section);
    EXPECT_TRUE(has_old_time(dir / "src/sect.c"));
    // The unchanged copy is the scanned text with the source's time.
    EXPECT_EQ(read_file(dir / "out/plain.c"), "no sections\nlast line\n");
    // plain.c had no substitution, so its copy takes the source's time even though a line end was
    // added; sect.c has new content and gets a time of its own.
    EXPECT_TRUE(has_old_time(dir / "out/plain.c"));
    EXPECT_EQ(read_file(dir / "out/sect.c"), replaced);
    EXPECT_FALSE(has_old_time(dir / "out/sect.c"));
    EXPECT_FALSE(file_exists(dir / ("src/" + temporary)));
    EXPECT_FALSE(file_exists(dir / ("out/" + temporary)));
}

// /F changes when the files reach the disk, never what they hold: each run with
// it writes exactly what the same run without it writes, dates included.
TEST(MergeCommit, FlushedRunsLeaveWhatOtherRunsLeave) {
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"/U"}, {"/Dout"}, {"/U", "/Dout"}, {"/R", "/Dout"}};
    for (const std::vector<std::string>& options : option_sets) {
        std::string what;
        for (const std::string& o : options) {
            what += o + " ";
        }
        SCOPED_TRACE(what);
        // Index 0 is the run without /F, index 1 the same run with it. The two are only compared
        // with each other, so this test does not say what the right content is.
        std::string results[2];
        for (int flush = 0; flush < 2; ++flush) {
            // A new tree for each run: in place, the first run changes sect.c, and the second
            // would find it already up to date.
            scratch_dir dir;
            make_dir(dir / "src");
            make_dir(dir / "src/sub");
            make_dir(dir / "out");
            write_file(dir / "lib.ini", library_text);
            write_file(dir / "src/plain.c", "no sections\n");
            write_file(dir / "src/sect.c", with_section);
            // This section already holds the library's text, so a substitution leaves the bytes as
            // they were and only the time can show whether the file was written.
            write_file(dir / "src/done.c", replaced);
            write_file(dir / "src/sub/deep.c", with_section);
            for (const char* name : {"src/plain.c", "src/sect.c", "src/done.c", "src/sub/deep.c"}) {
                set_old_time(dir / name);
            }
            std::vector<std::string> args = {"src/*.c", "/Llib.ini", "/V1"};
            args.insert(args.end(), options.begin(), options.end());
            if (flush == 1) {
                args.push_back("/F");
            }
            const run_result r = run_tool(args, dir.path());
            EXPECT_EQ(r.exit_code, 0) << r.out;
            std::string& seen = results[flush];
            seen = sorted_lines(r.out);
            // Each path adds its content and whether its time is still the old one, or "missing",
            // so a file that only one run makes shows up as a difference. An untouched src/plain.c
            // gives "src/plain.c: no sections", a line end and " old". The new time itself is left
            // out, since two runs write at different moments.
            for (const char* name : {"src/plain.c", "src/sect.c", "src/done.c", "src/sub/deep.c",
                                     "out/plain.c", "out/sect.c", "out/done.c", "out/sub/deep.c"}) {
                seen += std::string(name) + ": " +
                        (file_exists(dir / name)
                             ? read_file(dir / name) + (has_old_time(dir / name) ? " old" : " new")
                             : "missing") +
                        "\n";
            }
            EXPECT_FALSE(file_exists(dir / ("src/" + temporary)));
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST(MergeCommit, DestinationTakesTheLongName) {
    scratch_dir dir;
    make_dir(dir / "out");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "index.html", "<!-- TALV:x. -->\nold\n<!-- /TALV:x. -->\n");
    write_file(dir / "My Notes.txt", "# TALV:x.\n# /TALV:x.\n");
    // The pattern * also selects lib.ini, so the output has a further line and is searched below,
    // not compared whole.
    run_result r = run_tool({"*", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "out/index.html"), "<!-- TALV:x. -->\nnew\n<!-- /TALV:x. -->\n");
    EXPECT_EQ(read_file(dir / "out/My Notes.txt"), "# TALV:x.\nnew\n# /TALV:x.\n");
    // This is the 8.3 form a DOS-style file system gives index.html; the output must not appear
    // under it.
    EXPECT_FALSE(file_exists(dir / "out/INDEX~1.HTM"));
    EXPECT_NE(r.out.find("Processing \"index.html\": completed - 1 substitution(s)\n"),
              std::string::npos);
}

TEST(MergeCommit, DestinationEqualToTheSourceDirectoryIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "main.c", with_section);
    // /D. is the directory of the source, so the output would be the very file being read. The
    // refusal has to come before main.c is changed.
    run_result r = run_tool({"main.c", "/Llib.ini", "/V1", "/D."}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not write file \"main.c\" (source = dest?)\n");
    EXPECT_EQ(read_file(dir / "main.c"), with_section);
}

TEST(MergeCommit, LeftoverTemporaryFileSelectedInPlaceIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    // Updated in place, this file would share its name with the work file, so writing the output
    // would destroy the text still to be read. It is refused with the same message as a
    // destination equal to the source.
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
    // Declared outside the block so that the result outlives file_holder, which goes out of scope
    // before the file is read again below.
    run_result r;
    {
        // Another program holds the file for writing.
        file_holder busy(dir / "busy.c");
        r = run_tool({"busy.c", "/Llib.ini", "/V1"}, dir.path());
    }
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not open file \"busy.c\"\n");
    EXPECT_EQ(read_file(dir / "busy.c"), with_section);
    EXPECT_FALSE(file_exists(dir / temporary));
}

}  // namespace
}  // namespace talvoren::test

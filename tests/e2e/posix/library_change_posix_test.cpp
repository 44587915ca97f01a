// A library that another program writes in place while a run reads bodies from
// it: the run may end with an error, but no file ever gets a body the library
// held only after the change. A library replaced by rename keeps serving the
// bytes the run opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/posix/spawn_support.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

constexpr int file_count = 400;
constexpr int repetitions = 5;

std::string file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.c", i);
    return name;
}

std::string source_text(int i) {
    return "/* TALV:s" + std::to_string(i) + ". */\nold\n/* /TALV:s" + std::to_string(i) + ". */\n";
}

// Every file has a section of its own, so that the run reads a body from the
// file for every file it processes. `word` is the same length in both versions.
std::string library_text(const std::string& word) {
    std::string text;
    for (int i = 0; i < file_count; ++i) {
        text += "[s" + std::to_string(i) + ":1]\n" + word + " " + std::to_string(i) + "\n";
    }
    return text;
}

std::string processed(int i, const std::string& word) {
    return "/* TALV:s" + std::to_string(i) + ". */\n" + word + " " + std::to_string(i) +
           "\n/* /TALV:s" + std::to_string(i) + ". */\n";
}

// Overwrites the file's bytes where they stand, without truncating or locking.
void overwrite_in_place(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(LibraryChangePosix, WrittenInPlaceDuringTheRunGivesNoFileTheNewBodies) {
    const std::string tool = guard_tool();
    int failed_runs = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        SCOPED_TRACE("repetition " + std::to_string(rep));
        scratch_dir dir;
        make_dir(dir / "src");
        write_file(dir / "lib.ini", library_text("good"));
        // Written long ago, as a library is: a write during the run then always
        // gives it another write time, also on a file system of coarse times.
        set_modified_time(dir / "lib.ini", {978307200, 0});
        for (int i = 0; i < file_count; ++i) {
            write_file(dir / ("src/" + file_name(i)), source_text(i));
        }
        const tool_process pid = start_tool(tool, {"src/*.c", "/Llib.ini", "/V1"}, dir.path());
        ASSERT_GT(pid, 0);
        // Once the first file is done, the writer changes every body.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read_file(dir / ("src/" + file_name(0))) == source_text(0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        overwrite_in_place(dir / "lib.ini", library_text("EVIL"));
        const int code = wait_tool(pid);
        EXPECT_TRUE(code == 0 || code == 2) << code;
        failed_runs += code == 2;
        int untouched = 0;
        for (int i = 0; i < file_count; ++i) {
            const std::string now = read_file(dir / ("src/" + file_name(i)));
            if (now == source_text(i)) {
                ++untouched;
            } else {
                ASSERT_EQ(now, processed(i, "good")) << file_name(i);
            }
        }
        // A run that left files as they were reported it.
        if (untouched > 0) {
            EXPECT_EQ(code, 2);
        }
    }
    // The writer came while bodies were still to be read in most repetitions.
    EXPECT_GT(failed_runs, 0);
}

// Replacing the library by rename is no change to the file the run holds open:
// the run completes with the bodies it opened.
TEST(LibraryChangePosix, ReplacedByRenameDuringTheRunKeepsTheOpenedBodies) {
    const std::string tool = guard_tool();
    scratch_dir dir;
    make_dir(dir / "src");
    write_file(dir / "lib.ini", library_text("good"));
    write_file(dir / "other.ini", library_text("EVIL"));
    for (int i = 0; i < file_count; ++i) {
        write_file(dir / ("src/" + file_name(i)), source_text(i));
    }
    const tool_process pid = start_tool(tool, {"src/*.c", "/Llib.ini", "/V1"}, dir.path());
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read_file(dir / ("src/" + file_name(0))) == source_text(0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(::rename((dir / "other.ini").c_str(), (dir / "lib.ini").c_str()), 0);
    EXPECT_EQ(wait_tool(pid), 0);
    for (int i = 0; i < file_count; ++i) {
        EXPECT_EQ(read_file(dir / ("src/" + file_name(i))), processed(i, "good")) << i;
    }
}

}  // namespace
}  // namespace talvoren::test

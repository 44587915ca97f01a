// The driver's end of a run: the error comes back as a value, and only run_tail
// prints its message, on the stream the run's messages go to.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/fixtures.h"
#include "doubles/memory_file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

struct printed {
    int code = -1;
    std::string out;
    std::string err;
};

printed run_printing(const std::vector<std::string>& args) {
    forget_host_state();
    printed result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.code = run_tail(command_tail_of(args));
    std::fflush(stdout);
    std::fflush(stderr);
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    forget_host_state();
    return result;
}

TEST(RunEnd, TheErrorReturnsUnprintedAndRunTailPrintsIt) {
    scratch_dir dir;
    make_dir(dir / "src");
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "src/a.c", "/* TALV:y. */\nold\n/* /TALV:y. */\n");
    const std::string spec = dir / "src/*.c";
    const std::string lib = "/L" + dir / "lib.ini";
    const struct {
        std::vector<std::string> args;
        int code;
        bool on_stderr;  // a check's messages go to standard error
    } cases[] = {
        {{spec, "/L" + dir / "none.ini", "/V1"}, exit_bad_parameters, false},
        {{dir / "src/*.h", lib, "/V1"}, exit_io_error, false},
        // An error met in a file's scan, after its progress line began.
        {{spec, lib, "/V1"}, exit_syntax_error, false},
        // Last: a check sends the messages of the process to standard error.
        {{dir / "src/*.h", lib, "/V1", "/C"}, exit_io_error, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        forget_host_state();
        ::testing::internal::CaptureStdout();
        const run_end end = run_command_tail(command_tail_of(c.args));
        std::fflush(stdout);
        const std::string progress = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(end.error);
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(end.error->code, c.code);
        EXPECT_EQ(progress.find(end.error->message), std::string::npos) << progress;

        const printed run = run_printing(c.args);
        EXPECT_EQ(run.code, c.code);
        const std::string line = "TALVOREN: " + end.error->message + "\n";
        const std::string& messages = c.on_stderr ? run.err : run.out;
        ASSERT_GE(messages.size(), line.size());
        EXPECT_EQ(messages.substr(messages.size() - line.size()), line);
        EXPECT_EQ((c.on_stderr ? run.out : run.err).find("TALVOREN:"), std::string::npos);
    }
}

// A run that ends in error closes on the way out every file it held open: the
// source, the output being written, the copy compared with and the library.
TEST(RunEnd, ARunEndingInErrorLeavesNoFileOpen) {
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"/U"}, {"/DC:\\OUT"}, {"/DC:\\OUT", "/U"}};
    for (const std::vector<std::string>& extra : option_sets) {
        SCOPED_TRACE(extra.empty() ? "in place" : extra[0] + (extra.size() > 1 ? " /U" : ""));
        memory_file_services mem;
        fs_override installed{&mem};
        mem.write_file("C:\\LIB.INI", "[x:1]\nnew\n");
        mem.make_dir("C:\\OUT");
        mem.write_file("C:\\OUT\\b.c", "/* TALV:x. */\nnew\n/* TALV:y. */\n");
        mem.set_current_directory("C:\\");
        // The second file's second tag names an id the library lacks: the run
        // ends in its scan, with its output open.
        mem.write_file("C:\\SRC\\a.c", "/* TALV:x. */\nold\n/* /TALV:x. */\n");
        mem.write_file("C:\\SRC\\b.c",
                       "/* TALV:x. */\nold\n/* /TALV:x. */\nmid\n/* TALV:y. */\n/* /TALV:y. */\n");
        std::vector<std::string> args = {"C:\\SRC\\*.c", "/LC:\\LIB.INI", "/V1"};
        args.insert(args.end(), extra.begin(), extra.end());
        ::testing::internal::CaptureStdout();
        const run_end end = run_command_tail(command_tail_of(args));
        std::fflush(stdout);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(end.error);
        EXPECT_EQ(end.code, exit_syntax_error);
        EXPECT_EQ(mem.open_handles(), 0u);
    }
}

}  // namespace
}  // namespace talvoren::test

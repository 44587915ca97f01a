// Whole runs in-process with failing file services: a full disk, a failing close,
// replace, delete or date setting never costs the source its text. Also the runs on
// a drive without long names, which only the in-process layer can offer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/recording_services.h"
#include "driver/run.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const std::string temporary = "TALVOREN.$$$";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char replaced[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

struct in_process_run {
    thrown_error error{0, ""};
    std::string out;
};

// Runs the tool in this process on `args` (without the program name) through
// `services`; the run is expected to end on an error.
in_process_run run_failing(file_services* services, const std::vector<std::string>& args) {
    forget_host_state();
    in_process_run result;
    ::testing::internal::CaptureStdout();
    {
        fs_override installed(services);
        // The error the run returned, thrown to be caught as every other.
        result.error = expect_thrown_error([&] {
            const run_end end = run_command_tail(command_tail_of(args));
            if (end.error) {
                throw thrown_error{end.error->code, end.error->message};
            }
        });
    }
    std::fflush(stdout);
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

struct fault_case {
    const char* what;
    std::vector<std::string> failing;
    bool destination;
    const char* source;
    std::string message;
    std::string out;
    const char* after = nullptr;  // the source afterwards, when not `source`
};

TEST(MergeFaults, FailuresLeaveTheSourceAsItWas) {
    const std::string progress = "Processing \"main.c\": ";
    const fault_case cases[] = {
        {"full disk, in place",
         {"write"},
         false,
         with_section,
         "error writing to \"TALVOREN.$$$\"",
         progress},
        {"full disk, destination",
         {"write"},
         true,
         with_section,
         "error writing to \"main.c\"",
         progress},
        // The temporary file is closed after it replaced the source, every write
        // of it having succeeded.
        {"failing close of the output",
         {"close"},
         false,
         with_section,
         "error writing to \"TALVOREN.$$$\"",
         progress + "completed - 1 substitution(s)\n",
         replaced},
        {"failing replace",
         {"replace_file"},
         false,
         with_section,
         "could not update file \"main.c\"",
         progress + "completed - 1 substitution(s)\n"},
        {"failing delete of the unused output",
         {"delete_file"},
         false,
         "plain\n",
         "could not update file \"main.c\"",
         progress + "completed - 0 substitution(s)\n"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        make_dir(dir / "out");
        write_file(dir / "lib.ini", "[x:1]\nnew\n");
        write_file(dir / "main.c", c.source);
        recording_services faults;
        for (const std::string& operation : c.failing)
            faults.fail(operation, 1, fault_mode::from_then_on);
        std::vector<std::string> args = {dir / "main.c", "/L" + dir / "lib.ini", "/V1"};
        if (c.destination)
            args.push_back("/D" + dir / "out");
        in_process_run r = run_failing(&faults, args);
        EXPECT_EQ(r.error.code, exit_io_error);
        EXPECT_EQ(r.error.message, c.message);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(dir / "main.c"), c.after != nullptr ? c.after : c.source);
    }
}

TEST(MergeFaults, FailingDateSettingOfAnUnchangedCopy) {
    scratch_dir dir;
    make_dir(dir / "out");
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "main.c", "plain\n");
    // Only the setting of a last-write time fails, by path or through a handle.
    recording_services faults;
    faults.fail("lfn_set_write_time", 1, fault_mode::from_then_on);
    faults.fail("set_file_time", 1, fault_mode::from_then_on);
    in_process_run r =
        run_failing(&faults, {dir / "main.c", "/L" + dir / "lib.ini", "/V1", "/D" + dir / "out"});
    EXPECT_EQ(r.error.code, exit_io_error);
    EXPECT_EQ(r.error.message, "could not update file \"main.c\"");
    EXPECT_EQ(read_file(dir / "main.c"), "plain\n");
}

TEST(MergeFaults, FailedReplaceKeepsTheNewTextInTheTemporaryFile) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "a.c", with_section);
    write_file(dir / "b.c", with_section);
    recording_services faults;
    faults.fail("replace_file", 1, fault_mode::from_then_on);
    in_process_run r = run_failing(&faults, {dir / "*.c", "/L" + dir / "lib.ini", "/V1"});
    EXPECT_EQ(r.error.message, "could not update file \"a.c\"");
    EXPECT_EQ(read_file(dir / "a.c"), with_section);
    EXPECT_EQ(read_file(dir / "b.c"), with_section);
    EXPECT_EQ(read_file(dir / temporary), replaced);
}

// A read-only source whose replace fails keeps its text and stays read-only.
TEST(MergeFaults, FailedReplaceLeavesAReadOnlySourceReadOnly) {
    scratch_dir dir;
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "a.c", with_section);
    set_read_only(dir / "a.c", true);
    recording_services faults;
    faults.fail("replace_file", 1, fault_mode::from_then_on);
    in_process_run r = run_failing(&faults, {dir / "a.c", "/L" + dir / "lib.ini", "/V1"});
    EXPECT_EQ(r.error.message, "could not update file \"a.c\"");
    EXPECT_EQ(read_file(dir / "a.c"), with_section);
    EXPECT_TRUE(is_read_only(dir / "a.c"));
}

// Drive D without long names: short names everywhere, the date set through the
// handle; a destination on drive C (long names) gets the short name too.
TEST(MergeFaults, PlainDriveRuns) {
    scratch_dir dir;
    make_dir(dir / "d/src");
    make_dir(dir / "d/out");
    make_dir(dir / "c_out");
    write_file(dir / "d/lib.ini", "[x:1]\nnew\n");
    write_file(dir / "d/src/index.html", "<!-- TALV:x. -->\n<!-- /TALV:x. -->\n");
    write_file(dir / "d/src/plain.c", "plain");
    const file_time old_time = {978307200, 500};
    set_modified_time(dir / "d/src/plain.c", old_time);
    const std::string index = short_name_of(dir / "d/src/index.html");

    const std::vector<std::vector<std::string>> runs = {
        {"D:\\SRC\\*", "/LD:\\LIB.INI", "/V1", "/DD:\\OUT"},
        {"D:\\SRC\\*", "/LD:\\LIB.INI", "/V1", "/D" + dir / "c_out"},
    };
    const std::string outputs[] = {dir / "d/out/", dir / "c_out/"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        forget_host_state();
        add_test_drive('D', dir / "d", false);
        ::testing::internal::CaptureStdout();
        int code = -1;
        {
            try {
                code = run_tail(command_tail_of(runs[i]));
            } catch (const thrown_error& e) {
                ADD_FAILURE() << e.message;
            }
        }
        std::fflush(stdout);
        EXPECT_EQ(sorted_lines(::testing::internal::GetCapturedStdout()),
                  sorted_lines("Processing \"" + index +
                               "\": completed - 1 substitution(s)\n"
                               "Processing \"PLAIN.C\": completed - 0 substitution(s)\n"));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(read_file(outputs[i] + index), "<!-- TALV:x. -->\nnew\n<!-- /TALV:x. -->\n");
        // Without any line end the file counts as CR LF.
        EXPECT_EQ(read_file(outputs[i] + "PLAIN.C"), "plain\r\n");
        const file_time copied = modified_time_of(outputs[i] + "PLAIN.C");
        EXPECT_EQ(copied.seconds, old_time.seconds);
        EXPECT_EQ(copied.nanoseconds, old_time.nanoseconds);
    }
    forget_host_state();
}

// File pattern on drive C (long names), destination on drive D (none): the output
// takes the short name, and the unchanged copy gets its date through the handle.
TEST(MergeFaults, DestinationWithoutLongNames) {
    scratch_dir dir;
    make_dir(dir / "src");
    make_dir(dir / "d");
    write_file(dir / "lib.ini", "[x:1]\nnew\n");
    write_file(dir / "src/index.html", "no sections\n");
    const file_time old_time = {978307200, 700};
    set_modified_time(dir / "src/index.html", old_time);
    forget_host_state();
    const std::string index = short_name_of(dir / "src/index.html");
    add_test_drive('D', dir / "d", false);
    const std::string spec = dir / "src/*";
    const std::string lib = "/L" + dir / "lib.ini";
    ::testing::internal::CaptureStdout();
    int code = -1;
    {
        try {
            code = run_tail(command_tail_of({spec, lib, "/V1", "/DD:\\"}));
        } catch (const thrown_error& e) {
            ADD_FAILURE() << e.message;
        }
    }
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Processing \"index.html\": completed - 0 substitution(s)\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir / ("d/" + index)), "no sections\n");
    const file_time copied = modified_time_of(dir / ("d/" + index));
    EXPECT_EQ(copied.seconds, old_time.seconds);
    EXPECT_EQ(copied.nanoseconds, old_time.nanoseconds);
    forget_host_state();
}

}  // namespace
}  // namespace talvoren::test

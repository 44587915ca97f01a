// Fault injection at every call of one in-place file's writing and commit: each
// write, close, rename, attribute, time and replace call is failed on its own,
// one call at a time. The source always ends up holding its old or its new text,
// never part of either, and the run either completes or ends with one of the
// file errors and code 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/recording_services.h"
#include "driver/run.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char old_source[] = "/* TALV:x. */\nold\n/* /TALV:x. */\ntail\n";
const char new_source[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\ntail\n";
const char plain_source[] = "no sections\n";

struct outcome {
    int code = 0;
    std::string message;
};

outcome run_in_process(file_services* services, const std::vector<std::string>& args) {
    forget_host_state();
    outcome result;
    ::testing::internal::CaptureStdout();
    {
        fs_override installed(services);
        try {
            const run_end end = run_command_tail(command_tail_of(args));
            result.code = end.code;
            if (end.error) {
                result.message = end.error->message;
            }
        } catch (const thrown_error& e) {
            result.code = e.code;
            result.message = e.message;
        }
    }
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    forget_host_state();
    return result;
}

struct fault_scenario {
    const char* what;
    std::string source;
    std::string updated;  // the source's text after a whole run
};

// Some 200 KB of lines behind the section, so that the output takes several writes.
std::string long_tail() {
    std::string text;
    for (int line = 0; line < 4000; ++line) {
        text += "line " + std::to_string(line) + " of a long file ............................\n";
    }
    return text;
}

TEST(CommitFaults, EveryFailingCallLeavesTheSourceOldOrNew) {
    const fault_scenario scenarios[] = {
        {"in place with a substitution", old_source, new_source},
        {"in place without sections", plain_source, plain_source},
        {"in place, a long file", old_source + long_tail(), new_source + long_tail()},
    };
    const std::set<std::string> messages = {
        "error writing to \"TALVOREN.$$$\"",
        "could not update file \"main.c\"",
        "could not write file \"TALVOREN.$$$\" (source = dest?)",
    };
    const char* operations[] = {"write",
                                "close",
                                "rename",
                                "lfn_rename",
                                "replace_file",
                                "delete_file",
                                "set_attributes",
                                "lfn_set_attributes",
                                "lfn_set_write_time",
                                "set_file_time",
                                "get_file_time",
                                "copy_permissions"};
    for (const fault_scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        call_counts counts;
        {
            scratch_dir dir;
            write_file(dir / "lib.ini", "[x:1]\nnew\n");
            write_file(dir / "main.c", s.source);
            recording_services counting;
            const outcome whole =
                run_in_process(&counting, {dir / "main.c", "/L" + dir / "lib.ini", "/V1"});
            ASSERT_EQ(whole.code, 0) << whole.message;
            ASSERT_EQ(read_file(dir / "main.c"), s.updated);
            counts = counting.all_calls();
        }
        int injected = 0;
        for (const char* operation : operations) {
            for (int index = 0; index < counts[operation]; ++index) {
                SCOPED_TRACE(std::string(operation) + " call " + std::to_string(index));
                ++injected;
                scratch_dir dir;
                write_file(dir / "lib.ini", "[x:1]\nnew\n");
                write_file(dir / "main.c", s.source);
                recording_services faults;
                faults.fail(operation, index + 1);
                const outcome r =
                    run_in_process(&faults, {dir / "main.c", "/L" + dir / "lib.ini", "/V1"});
                const std::string text = read_file(dir / "main.c");
                EXPECT_TRUE(text == s.source || text == s.updated) << text.substr(0, 200);
                if (r.code == 0) {
                    // A failure the run may pass over: the whole result is there.
                    EXPECT_EQ(text, s.updated);
                    EXPECT_FALSE(file_exists(dir / "TALVOREN.$$$"));
                } else {
                    EXPECT_EQ(r.code, exit_io_error) << r.message;
                    EXPECT_EQ(messages.count(r.message), 1u) << r.message;
                }
            }
        }
        // The writing, the closes and the commit were all reached.
        EXPECT_GE(counts["write"], 1);
        EXPECT_GE(counts["close"], 2);
        EXPECT_GE(injected, 4);
    }
}

}  // namespace
}  // namespace talvoren::test

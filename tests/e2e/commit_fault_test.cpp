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
#include "driver/run.h"
// The host's test hooks (drives, forgetting its state), named by the build.
#include TALVOREN_HOST_TEST_HOOKS
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char old_source[] = "/* TALV:x. */\nold\n/* /TALV:x. */\ntail\n";
const char new_source[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\ntail\n";
const char plain_source[] = "no sections\n";

// Counts the calls of each operation and fails the one call named by
// `fail_operation` and `fail_index`.
class one_fault : public file_services_wrapper {
public:
    one_fault() : file_services_wrapper(&host_file_services()) {}
    std::string fail_operation;
    int fail_index = -1;
    std::map<std::string, int> calls;

    long write(int handle, const char* buffer, long count) override {
        return fails("write") ? -1 : file_services_wrapper::write(handle, buffer, count);
    }
    int close(int handle) override {
        const int result = file_services_wrapper::close(handle);
        return fails("close") ? -1 : result;
    }
    int rename(const std::string& from, const std::string& to) override {
        return fails("rename") ? 1 : file_services_wrapper::rename(from, to);
    }
    int lfn_rename(const std::string& from, const std::string& to) override {
        return fails("lfn_rename") ? 1 : file_services_wrapper::lfn_rename(from, to);
    }
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override {
        return fails("replace_file")
                   ? 1
                   : file_services_wrapper::replace_file(handle, replacement, target, opened);
    }
    int delete_file(const std::string& path) override {
        return fails("delete_file") ? 1 : file_services_wrapper::delete_file(path);
    }
    int set_attributes(const std::string& path, unsigned attributes) override {
        return fails("set_attributes") ? 1
                                       : file_services_wrapper::set_attributes(path, attributes);
    }
    int lfn_set_attributes(const std::string& path, unsigned attributes) override {
        return fails("lfn_set_attributes")
                   ? 1
                   : file_services_wrapper::lfn_set_attributes(path, attributes);
    }
    int lfn_set_write_time(const std::string& path, const file_time& time) override {
        return fails("lfn_set_write_time") ? 1
                                           : file_services_wrapper::lfn_set_write_time(path, time);
    }
    int set_file_time(int handle, const file_time& time) override {
        return fails("set_file_time") ? 1 : file_services_wrapper::set_file_time(handle, time);
    }
    int get_file_time(int handle, file_time& time) override {
        return fails("get_file_time") ? 1 : file_services_wrapper::get_file_time(handle, time);
    }
    int copy_permissions(int source_handle, int handle) override {
        return fails("copy_permissions")
                   ? 1
                   : file_services_wrapper::copy_permissions(source_handle, handle);
    }

private:
    bool fails(const char* operation) {
        const int index = calls[operation]++;
        return fail_operation == operation && index == fail_index;
    }
};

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
        fatal_catcher catcher;
        try {
            const run_end end = run_command_tail(command_tail_of(args));
            result.code = end.code;
            if (end.error) {
                result.message = end.error->message;
            }
        } catch (const fatal_error& e) {
            result.code = e.code;
            result.message = e.message;
        }
    }
    // The run ended: its handles close as they would at the end of the process.
    close_host_handles();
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
        std::map<std::string, int> counts;
        {
            scratch_dir dir;
            write_file(dir / "lib.ini", "[x:1]\nnew\n");
            write_file(dir / "main.c", s.source);
            one_fault counting;
            const outcome whole =
                run_in_process(&counting, {dir / "main.c", "/L" + dir / "lib.ini", "/V1"});
            ASSERT_EQ(whole.code, 0) << whole.message;
            ASSERT_EQ(read_file(dir / "main.c"), s.updated);
            counts = counting.calls;
        }
        int injected = 0;
        for (const char* operation : operations) {
            for (int index = 0; index < counts[operation]; ++index) {
                SCOPED_TRACE(std::string(operation) + " call " + std::to_string(index));
                ++injected;
                scratch_dir dir;
                write_file(dir / "lib.ini", "[x:1]\nnew\n");
                write_file(dir / "main.c", s.source);
                one_fault faults;
                faults.fail_operation = operation;
                faults.fail_index = index;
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

// A disk that fills up in the middle of a run ends it at the same file, with
// the same message and the same files left behind, whether the run works on one
// thread or on several: in-process runs through the recording services, whose
// Nth write and every later one fail, for every N the run reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "doubles/recording_services.h"
#include "driver/run.h"
#include "fs/host.h"
#include "fs/test_hooks.h"
#include "support/check_rows.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

// The thread counts compared with the first; "" leaves the count to the tool.
const std::vector<std::string> thread_words = {"/J1", "/J4", ""};

// Sixteen files in two directories: stale sections in three line ends, plain
// files, and one file large enough to take several writes.
file_tree fault_tree() {
    file_tree files;
    files["lib.ini"] = "[x:1]\nnew body\n[y:1]\nfirst\nsecond\n";
    files["out/"] = "";
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (int i = 0; i < 16; ++i) {
        const std::string eol = ends[i % 3];
        std::string text = "int a" + std::to_string(i) + ";" + eol;
        if (i % 5 != 4) {
            text += "/* TALV:" + std::string(i % 2 == 0 ? "x" : "y") + ". */" + eol + "old" + eol +
                    "/* /TALV:" + (i % 2 == 0 ? "x" : "y") + ". */" + eol;
        }
        if (i == 7) {
            for (int n = 0; n < 8000; ++n) {
                text += "filler line " + std::to_string(n) + " of a large file" + eol;
            }
        }
        files[(i < 9 ? "src/f" : "src/sub/g") + std::to_string(i) + ".c"] = text;
    }
    return files;
}

// The recording services that also tell whether a file was read ahead of its
// job: opened without the host's lock, as only a run on several threads opens one.
class watched_services : public recording_services {
public:
    std::atomic<bool> read_ahead{false};
    int open(const std::string& path, int flags, int permission) override {
        if ((flags & open_unlocked) != 0) {
            read_ahead = true;
        }
        return recording_services::open(path, flags, permission);
    }
};

struct outcome {
    int code = -1;
    std::string message;  // of the error that ended the run
    std::string out;
    file_tree tree;
    int writes = 0;
    bool read_ahead = false;
    int refused = 0;  // calls of the failing operation
};

// Runs `args` (patterns, /L and /D relative to the tree, '/' between components) in a fresh
// copy of the tree, every write from the `full_at`-th on failing (none when 0),
// and every call of `failing` too when one is named.
outcome run_filling(std::vector<std::string> args, const std::string& word, int full_at,
                    const char* failing = nullptr) {
    scratch_dir dir;
    write_tree(dir.path(), fault_tree());
    for (std::string& a : args) {
        if (a[0] != '/') {
            a = dir / a;
        } else if (a[1] == 'L' || a[1] == 'D') {
            a = a.substr(0, 2) + (dir / a.substr(2));
        }
    }
    if (!word.empty()) {
        args.push_back(word);
    }
    outcome result;
    watched_services services;
    if (full_at > 0) {
        services.fail("write", full_at, fault_mode::from_then_on);
    }
    if (failing != nullptr) {
        services.fail(failing, 1, fault_mode::from_then_on);
    }
    forget_host_state();
    ::testing::internal::CaptureStdout();
    {
        fs_override installed(&services);
        const run_end end = run_command_tail(command_tail_of(args));
        result.code = end.code;
        if (end.error) {
            result.message = end.error->message;
        }
    }
    forget_host_state();
    std::fflush(stdout);
    result.out = ::testing::internal::GetCapturedStdout();
    for (std::string* text : {&result.out, &result.message}) {
        for (std::size_t at; (at = text->find(dir.path())) != std::string::npos;) {
            text->replace(at, dir.path().size(), "ROOT");
        }
    }
    result.tree = read_tree(dir.path());
    result.writes = services.calls("write");
    result.read_ahead = services.read_ahead;
    if (failing != nullptr) {
        result.refused = services.failures(failing);
    }
    return result;
}

// Runs `args` with every write from the Nth on failing, for every N the run
// reaches, on every thread count.
void expect_the_same_end_at_every_write(const std::vector<std::string>& args) {
    if (!host_file_services().opens_unlocked()) {
        GTEST_SKIP() << "this host reads nothing ahead: every run takes the road of one thread";
    }
    const int writes = run_filling(args, thread_words[0], 0).writes;
    ASSERT_GT(writes, 16);
    // Every write the run makes, and one past the last, which never comes.
    for (int full_at = 1; full_at <= writes + 1; ++full_at) {
        SCOPED_TRACE("writes fail from the " + std::to_string(full_at) + "th");
        const outcome first = run_filling(args, thread_words[0], full_at);
        EXPECT_EQ(first.code, full_at <= writes ? exit_io_error : 0) << first.out;
        for (std::size_t i = 1; i < thread_words.size(); ++i) {
            SCOPED_TRACE("with '" + thread_words[i] + "'");
            const outcome other = run_filling(args, thread_words[i], full_at);
            EXPECT_EQ(other.code, first.code);
            EXPECT_EQ(other.message, first.message);
            EXPECT_EQ(other.out, first.out);
            EXPECT_TRUE(other.tree == first.tree);
            EXPECT_EQ(other.writes, first.writes);
            if (thread_words[i] == "/J4") {
                EXPECT_TRUE(other.read_ahead) << "the run took the road of one thread";
            }
        }
    }
}

TEST(ParallelFaults, AFullDestination) {
    expect_the_same_end_at_every_write({"src/*.c", "/Llib.ini", "/V1", "/R", "/Dout"});
}

TEST(ParallelFaults, AFullDestinationWritingOnlyWhatChanged) {
    expect_the_same_end_at_every_write({"src/*.c", "/Llib.ini", "/V1", "/R", "/Dout", "/U"});
}

TEST(ParallelFaults, AFullDiskInPlace) {
    expect_the_same_end_at_every_write({"src/*.c", "/Llib.ini", "/V1", "/R"});
}

// A source read ahead whose handle the job cannot take over (the lock its own
// open would take is refused) is opened by the job again: the run is the same.
TEST(ParallelFaults, SourcesTheJobCannotTakeOverAreOpenedAgain) {
    if (!host_file_services().opens_unlocked()) {
        GTEST_SKIP() << "this host reads nothing ahead";
    }
    const std::vector<std::string> args = {"src/*.c", "/Llib.ini", "/V1", "/R", "/Dout"};
    const outcome one = run_filling(args, "/J1", 0);
    const outcome refused = run_filling(args, "/J4", 0, "lock_opened");
    EXPECT_TRUE(refused.read_ahead);
    EXPECT_GT(refused.refused, 0);
    EXPECT_EQ(refused.code, 0) << refused.message;
    EXPECT_EQ(refused.out, one.out);
    EXPECT_TRUE(refused.tree == one.tree);
}

// Whether the tool's `path` names the file `name` (as "src/f3.c") below the tree.
bool ends_with_name(const std::string& path, const std::string& name) {
    if (path.size() < name.size() + 1) {
        return false;
    }
    const std::size_t from = path.size() - name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c =
            path[from + i] == '\\'
                ? '/'
                : static_cast<char>(std::tolower(static_cast<unsigned char>(path[from + i])));
        if (c != name[i]) {
            return false;
        }
    }
    return path[from - 1] == '/' || path[from - 1] == '\\';
}

// The recording services with another program that changes a file of the tree
// as the run takes up the source `taken`: at its job's own open, or where the
// job takes over the handle read ahead, by which time the file was read and
// compared ahead.
class changing_services : public recording_services {
public:
    changing_services(std::string taken, std::string path,
                      std::string text = "changed by another program\n")
        : taken_(std::move(taken)), changed_(std::move(path)), text_(std::move(text)) {}
    bool changed = false;
    int open(const std::string& path, int flags, int permission) override {
        if ((flags & (open_unlocked | open_write | open_read_write)) == 0) {
            change(path);
        }
        return recording_services::open(path, flags, permission);
    }
    int lock_opened(int handle, const std::string& path, int flags, file_stamp& now) override {
        change(path);
        return recording_services::lock_opened(handle, path, flags, now);
    }

private:
    void change(const std::string& path) {
        if (!changed && ends_with_name(path, taken_)) {
            changed = true;
            std::FILE* file = std::fopen(changed_.c_str(), "ab");
            ASSERT_NE(file, nullptr);
            std::fputs(text_.c_str(), file);
            std::fclose(file);
        }
    }
    std::string taken_;
    std::string changed_;
    std::string text_;
};

// A check compares with the file as it stands when the run comes to it: an
// output that changed after it was compared ahead is compared again.
TEST(ParallelFaults, ChecksSeeOutputsChangedAfterTheyWereComparedAhead) {
    if (!host_file_services().opens_unlocked()) {
        GTEST_SKIP() << "this host reads nothing ahead";
    }
    const std::vector<std::string> update = {"src/*.c", "/Llib.ini", "/V1", "/R", "/Dout"};
    const std::vector<std::vector<std::string>> checks = {{"/C"}, {"/C", "/U"}};
    for (const std::vector<std::string>& check : checks) {
        SCOPED_TRACE(check.back());
        std::string first_out;
        int first_code = -1;
        for (const std::string word : {"/J1", "/J4"}) {
            SCOPED_TRACE(word);
            scratch_dir dir;
            write_tree(dir.path(), fault_tree());
            std::vector<std::string> args = update;
            for (std::string& a : args) {
                if (a[0] != '/') {
                    a = dir / a;
                } else if (a[1] == 'L' || a[1] == 'D') {
                    a = a.substr(0, 2) + (dir / a.substr(2));
                }
            }
            // The tree up to date first: then only the change differs.
            ::testing::internal::CaptureStdout();
            ASSERT_EQ(run_command_tail(command_tail_of(args)).code, 0);
            std::fflush(stdout);
            ::testing::internal::GetCapturedStdout();
            args.insert(args.end(), check.begin(), check.end());
            args.push_back(word);
            changing_services services("src/f3.c", dir / "out/f3.c");
            forget_host_state();
            ::testing::internal::CaptureStdout();
            run_end end;
            {
                fs_override installed(&services);
                end = run_command_tail(command_tail_of(args));
            }
            forget_host_state();
            std::fflush(stdout);
            std::string out = ::testing::internal::GetCapturedStdout();
            for (std::size_t at; (at = out.find(dir.path())) != std::string::npos;) {
                out.replace(at, dir.path().size(), "ROOT");
            }
            EXPECT_TRUE(services.changed);
            if (first_code < 0) {
                first_code = end.code;
                first_out = out;
                EXPECT_NE(out.find("-changed by another program"), std::string::npos) << out;
            } else {
                EXPECT_EQ(end.code, first_code);
                EXPECT_EQ(out, first_out);
            }
        }
    }
}

// Writing only what changed, a file that another program changed after a
// worker found it equal is compared again and rewritten, as on one thread: an
// output in the destination, or in place the source itself, given a stale
// section.
TEST(ParallelFaults, UpdatesRewriteFilesChangedAfterTheyWereComparedAhead) {
    if (!host_file_services().opens_unlocked()) {
        GTEST_SKIP() << "this host reads nothing ahead";
    }
    struct update_case {
        const char* what;
        bool destination;
        const char* changed;  // below the scratch directory
        const char* text;     // appended to it
        const char* wanted;   // what it holds after the run
    };
    const update_case cases[] = {
        {"destination", true, "out/f3.c", "changed by another program\n",
         "int a3;\n/* TALV:y. */\nfirst\nsecond\n/* /TALV:y. */\n"},
        {"in place", false, "src/f3.c", "/* TALV:y. */\nold\n/* /TALV:y. */\n",
         "int a3;\n/* TALV:y. */\nfirst\nsecond\n/* /TALV:y. */\n"
         "/* TALV:y. */\nfirst\nsecond\n/* /TALV:y. */\n"},
    };
    for (const update_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string first_out;
        file_tree first_tree;
        for (const std::string word : {"/J1", "/J4"}) {
            SCOPED_TRACE(word);
            scratch_dir dir;
            write_tree(dir.path(), fault_tree());
            std::vector<std::string> args = {dir / "src/*.c", "/L" + (dir / "lib.ini"), "/V1",
                                             "/R"};
            if (c.destination) {
                args.push_back("/D" + (dir / "out"));
            }
            ::testing::internal::CaptureStdout();
            ASSERT_EQ(run_command_tail(command_tail_of(args)).code, 0);
            std::fflush(stdout);
            ::testing::internal::GetCapturedStdout();
            args.push_back("/U");
            args.push_back(word);
            changing_services services("src/f3.c", dir / c.changed, c.text);
            forget_host_state();
            ::testing::internal::CaptureStdout();
            run_end end;
            {
                fs_override installed(&services);
                end = run_command_tail(command_tail_of(args));
            }
            forget_host_state();
            std::fflush(stdout);
            std::string out = ::testing::internal::GetCapturedStdout();
            for (std::size_t at; (at = out.find(dir.path())) != std::string::npos;) {
                out.replace(at, dir.path().size(), "ROOT");
            }
            EXPECT_TRUE(services.changed);
            EXPECT_EQ(end.code, 0);
            const file_tree after = read_tree(dir.path());
            EXPECT_EQ(after.at(c.changed), c.wanted);
            if (first_out.empty()) {
                first_out = out;
                first_tree = after;
            } else {
                EXPECT_EQ(out, first_out);
                EXPECT_TRUE(after == first_tree);
            }
        }
    }
}

// Services that wrap others read ahead as the others do: a plain wrapper
// passes on the calls that reading ahead needs.
TEST(ParallelFaults, AnyWrapperReadsAheadAsWhatItWraps) {
    if (!host_file_services().opens_unlocked()) {
        GTEST_SKIP() << "this host reads nothing ahead";
    }
    class plain_wrapper : public file_services_wrapper {
    public:
        plain_wrapper() : file_services_wrapper(&host_file_services()) {}
        std::atomic<int> unlocked_opens{0};
        int open(const std::string& path, int flags, int permission) override {
            if ((flags & open_unlocked) != 0) {
                ++unlocked_opens;
            }
            return file_services_wrapper::open(path, flags, permission);
        }
    };
    scratch_dir dir;
    write_tree(dir.path(), fault_tree());
    plain_wrapper services;
    forget_host_state();
    ::testing::internal::CaptureStdout();
    run_end end;
    {
        fs_override installed(&services);
        end = run_command_tail(command_tail_of(
            {dir / "src/*.c", "/L" + (dir / "lib.ini"), "/V1", "/R", "/D" + (dir / "out"), "/J4"}));
    }
    forget_host_state();
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(end.code, 0);
    EXPECT_GT(services.unlocked_opens.load(), 0) << "the run took the road of one thread";
    EXPECT_EQ(read_tree(dir.path()).count("out/sub/g15.c"), 1u);
}

}  // namespace
}  // namespace talvoren::test

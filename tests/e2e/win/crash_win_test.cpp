// An in-place run over a directory of many files, ended at random moments as a
// crash would end it: every file holds its old or its new bytes, with its
// access list and its read-only attribute; a temporary file left behind lets no
// one else read it; a run again over the files gives exactly the clean result
// and leaves no temporary file. (Fewer files and stops than on POSIX: every
// start of a program under Wine is slow.)
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/crash_check.h"
#include "support/spawn_support.h"
#include "support/test_support.h"
#include "support/win/access_lists.h"

namespace talvoren::test {
namespace {

constexpr int file_count = 100;
constexpr int kills = 3;
constexpr unsigned seed = 61207;

std::string file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.%s", i, i % 2 == 0 ? "h" : "c");
    return name;
}

bool read_only_at_start(int i) { return i % 5 == 3; }

// The access list of `path` in its text form, as the system gives it.
std::wstring access_list(const std::string& path) {
    std::wstring list;
    return read_access_list(path, list) ? list : L"(none)";
}

class crash_tree : public crash_files {
public:
    explicit crash_tree(const scratch_dir& dir) : dir_(dir) {
        make_dir(dir_ / "tree");
        write_file(dir_ / "lib.ini", "[x:1]\nnew\n");
        // Files with lists of their own: as made, their owner's alone, and one
        // that everyone may run. (Under Wine a list is the host's permission
        // bits, and read-only clears their write bits, so that the list of a
        // read-only file changes when the replace makes it writable.)
        const std::wstring user = user_sid();
        const std::wstring lists[] = {L"", L"D:(A;;FRFW;;;" + user + L")",
                                      L"D:(A;;FA;;;" + user + L")(A;;FRFX;;;WD)"};
        for (int i = 0; i < file_count; ++i) {
            write_file(path_of(i), crash_old_text(i));
            if (!lists[i % 3].empty()) {
                set_access_list(path_of(i), lists[i % 3]);
            }
            lists_.push_back(access_list(path_of(i)));
            if (read_only_at_start(i)) {
                set_read_only(path_of(i), true);
            }
        }
    }

    std::string path_of(int i) const { return dir_ / ("tree/" + file_name(i)); }

    int count() const override { return file_count; }
    std::string name(int i) const override { return file_name(i); }
    std::string path(int i) const override { return path_of(i); }
    std::string wrong_marks(int i, bool is_new) const override {
        // The new text takes the old file's list, without read-only.
        const bool read_only = !is_new && read_only_at_start(i);
        const std::wstring list = access_list(path_of(i));
        if (is_read_only(path_of(i)) == read_only && (read_only_at_start(i) || list == lists_[i])) {
            return "";
        }
        return std::string(read_only ? "is not" : "is") + " read-only, or its access list " +
               std::string(list.begin(), list.end()) + " is not " +
               std::string(lists_[i].begin(), lists_[i].end());
    }

    // A temporary file left behind lets no one but its owner in, unless it was
    // ended between taking its target's list and taking its name: then it holds
    // the whole new text of a file.
    void check_leftover(const std::string& path) const {
        if (!file_exists(path)) {
            return;
        }
        if (access_list(path).find(L";;;WD)") == std::wstring::npos) {
            return;
        }
        if (is_new_text_of_one(*this, read_file(path))) {
            return;
        }
        ADD_FAILURE() << "the temporary file left behind lets everyone in";
    }

private:
    const scratch_dir& dir_;
    std::vector<std::wstring> lists_;
};

using clock = std::chrono::steady_clock;

std::chrono::microseconds since(clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
}

TEST(CrashWin, EndedRunsLeaveOldOrNewFilesAndARunAgainCleansUp) {
    const std::string tool = guard_tool();
    const std::vector<std::string> args = {"tree/f*", "/Llib.ini", "/V1"};
    std::chrono::microseconds full_run{0};
    std::chrono::microseconds start_up{0};
    {
        scratch_dir dir;
        crash_tree tree(dir);
        // A start alone (the usage text) is most of a short run under Wine: the
        // stops fall between that and the end of a whole run.
        auto start = clock::now();
        wait_tool(start_tool(tool, {}, dir.path()));
        start_up = since(start);
        start = clock::now();
        ASSERT_EQ(wait_tool(start_tool(tool, args, dir.path())), 0);
        full_run = since(start);
        EXPECT_EQ(check_old_or_new(tree, true, "after a whole run"), file_count);
        EXPECT_FALSE(file_exists(dir / "tree/TALVOREN.$$$"));
    }
    std::mt19937 random(seed);
    const auto span = std::max<std::int64_t>(full_run.count() - start_up.count(), 1);
    for (int k = 0; k < kills; ++k) {
        const auto delay =
            start_up + std::chrono::microseconds(random() % static_cast<std::uint64_t>(span));
        const std::string when = "(stop " + std::to_string(k) + " after " +
                                 std::to_string(delay.count()) + " us, seed " +
                                 std::to_string(seed) + ")";
        SCOPED_TRACE(when);
        scratch_dir dir;
        crash_tree tree(dir);
        const tool_process process = start_tool(tool, args, dir.path());
        ASSERT_NE(process, 0);
        std::this_thread::sleep_for(delay);
        kill_tool(process);
        wait_tool(process);
        check_old_or_new(tree, false, when);
        tree.check_leftover(dir / "tree/TALVOREN.$$$");
        // The pattern does not select the temporary file; the next update takes it over.
        EXPECT_EQ(wait_tool(start_tool(tool, args, dir.path())), 0);
        EXPECT_EQ(check_old_or_new(tree, true, "after the run again " + when), file_count);
        EXPECT_FALSE(file_exists(dir / "tree/TALVOREN.$$$"));
    }
}

}  // namespace
}  // namespace talvoren::test

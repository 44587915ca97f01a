// An in-place run over a directory of a few thousand files, killed at random
// moments: every file holds its old or its new bytes, with its mode and (as
// root) its owner; a temporary file left behind is readable by its owner only;
// a run again over the files gives exactly the clean result and leaves no
// temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/crash_check.h"
#include "support/spawn_support.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

constexpr int file_count = 2000;
constexpr int kills = 6;
constexpr unsigned seed = 77031;

const mode_t modes[] = {0644, 0600, 0755, 0444, 0640};
struct owner {
    uid_t uid;
    gid_t gid;
};
const owner owners[] = {{0, 0}, {1234, 4321}, {2000, 2000}};

std::string file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.%s", i, i % 3 == 0 ? "h" : "c");
    return name;
}

class crash_tree : public crash_files {
public:
    explicit crash_tree(const scratch_dir& dir) : dir_(dir) {
        make_dir(dir_ / "tree");
        write_file(dir_ / "lib.ini", "[x:1]\nnew\n");
        root_ = ::geteuid() == 0;
        for (int i = 0; i < file_count; ++i) {
            const std::string path = path_of(i);
            write_file(path, crash_old_text(i));
            EXPECT_EQ(::chmod(path.c_str(), mode_of(i)), 0);
            if (root_) {
                EXPECT_EQ(::chown(path.c_str(), owner_of(i).uid, owner_of(i).gid), 0);
            }
        }
    }

    std::string path_of(int i) const { return dir_ / ("tree/" + file_name(i)); }
    static mode_t mode_of(int i) { return modes[i % 5]; }
    static owner owner_of(int i) { return owners[i % 3]; }

    int count() const override { return file_count; }
    std::string name(int i) const override { return file_name(i); }
    std::string path(int i) const override { return path_of(i); }
    std::string wrong_marks(int i, bool is_new) const override {
        struct stat st {};
        if (::lstat(path_of(i).c_str(), &st) != 0) {
            return "cannot be asked";
        }
        // The new text takes the mode of the old, without read-only.
        const mode_t mode = is_new ? (mode_of(i) | 0200) : mode_of(i);
        if ((st.st_mode & 07777) == mode && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            (!root_ || (st.st_uid == owner_of(i).uid && st.st_gid == owner_of(i).gid))) {
            return "";
        }
        std::ostringstream text;
        text << "has mode " << std::oct << (st.st_mode & 07777) << std::dec << " owner "
             << st.st_uid << ":" << st.st_gid;
        return text.str();
    }

    // A temporary file left behind is readable by its owner only, unless it was
    // killed between taking its source's mode and taking its name: then it holds
    // the whole new text of a file whose new mode it has, and is no more open
    // than that file.
    void check_leftover(const std::string& path) const {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return;
        }
        EXPECT_TRUE(S_ISREG(st.st_mode));
        const mode_t mode = st.st_mode & 07777;
        if (mode == 0600) {
            return;
        }
        if (is_new_text_of_one(*this, read_file(path),
                               [mode](int i) { return (mode_of(i) | 0200) == mode; })) {
            return;
        }
        ADD_FAILURE() << "the temporary file left behind has mode " << std::oct << mode;
    }

private:
    const scratch_dir& dir_;
    bool root_ = false;
};

TEST(CrashPosix, KilledRunsLeaveOldOrNewFilesAndARunAgainCleansUp) {
    const std::string tool = guard_tool();
    const std::vector<std::string> args = {"tree/f*", "/Llib.ini", "/V1"};
    std::chrono::microseconds full_run{0};
    {
        scratch_dir dir;
        crash_tree tree(dir);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(wait_tool(start_tool(tool, args, dir.path())), 0);
        full_run = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(check_old_or_new(tree, true, "after a whole run"), file_count);
        EXPECT_FALSE(file_exists(dir / "tree/TALVOREN.$$$"));
    }
    std::mt19937 random(seed);
    for (int k = 0; k < kills; ++k) {
        const auto delay =
            std::chrono::microseconds(random() % static_cast<unsigned>(full_run.count() + 1));
        const std::string when = "(kill " + std::to_string(k) + " after " +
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

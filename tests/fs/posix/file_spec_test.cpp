// The file pattern over entries only POSIX hosts have: links, broken links and
// FIFOs, and hidden dot files, in the byte order the POSIX host delivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fs/dos/file_spec.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using names = std::vector<std::string>;

class FileSpecPosix : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }
};

names short_names(const file_list& list) {
    names result;
    for (const file_entry& e : list.entries)
        result.push_back(e.short_name);
    return result;
}

names long_names(const file_list& list) {
    names result;
    for (const file_entry& e : list.entries)
        result.push_back(e.long_name);
    return result;
}

// Names are matched before anything is asked of an entry; what the search would
// not deliver (a directory, a FIFO, a broken link) is never selected, a link to
// a file and a hidden file are, one by one and by one search alike, and by the
// plain search (/X) and on a drive without long names.
TEST_F(FileSpecPosix, SelectedEntriesAreThoseTheSearchDelivers) {
    test::scratch_dir dir;
    for (int i = 0; i < 50; ++i)
        test::write_file(dir / ("other" + std::to_string(i) + ".c"), "");
    test::write_file(dir / "a.txt", "");
    test::write_file(dir / ".h.txt", "");
    ASSERT_EQ(::symlink("a.txt", (dir / "l.txt").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "b.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "f.txt").c_str(), 0600), 0);
    test::make_dir(dir / "d.txt");
    const struct {
        const char* pattern;
        bool long_names;
        bool no_lfn_matching;
    } cases[] = {
        {"*.txt", true, false},  // few: one by one
        {"*", true, false},      // many: one search
        {"*.txt", true, true},
        {"*.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.long_names ? "" : ", no long names") +
                     (c.no_lfn_matching ? ", /X" : ""));
        add_test_drive('D', dir.path(), c.long_names);
        file_list list;
        ASSERT_TRUE(
            expand_file_spec(fs(), std::string("D:\\") + c.pattern, c.no_lfn_matching, list));
        names txt = short_names(list);
        txt.resize(3);
        EXPECT_EQ(txt, (names{"H~1.TXT", "A.TXT", "L.TXT"}));
        EXPECT_EQ(list.entries.size(), c.pattern == std::string("*") ? 53u : 3u);
        if (c.long_names) {
            EXPECT_EQ(long_names(list)[0], ".h.txt");
        }
    }
}

}  // namespace
}  // namespace talvoren

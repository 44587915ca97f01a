#include "fs/dos/file_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "doubles/recording_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::scratch_dir;
using test::write_file;

// Every test starts and ends with a host layer that knows nothing yet, so that
// the working directory is restored and the scratch directories are removed.
class FileSpec : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }
};

// Makes `dir` the process's working directory (drive C's current directory) for
// the life of the object.
class working_dir {
public:
    explicit working_dir(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::u8path(dir), ec);
        EXPECT_FALSE(ec) << dir;
    }
    ~working_dir() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
        EXPECT_FALSE(ec);
    }

private:
    std::filesystem::path saved_;
};

// The host's services, with another drive as the current one.
class current_drive_services : public file_services_wrapper {
public:
    explicit current_drive_services(int drive)
        : file_services_wrapper(&host_file_services()), drive_(drive) {}
    int current_drive() override { return drive_; }

private:
    int drive_;
};

std::string short_form(const std::string& dos_path) {
    std::string out;
    EXPECT_EQ(fs().get_short_path(dos_path, out), 0) << dos_path;
    return out;
}

using names = std::vector<std::string>;

// The names of a list in byte order: the list keeps the search's order, which
// only the POSIX host fixes (its own tests check it there).
names short_names(const file_list& list) {
    names result;
    for (const file_entry& e : list.entries)
        result.push_back(e.short_name);
    std::sort(result.begin(), result.end());
    return result;
}

names long_names(const file_list& list) {
    names result;
    for (const file_entry& e : list.entries)
        result.push_back(e.long_name);
    std::sort(result.begin(), result.end());
    return result;
}

names sorted(names list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The list of a pattern that selects files.
file_list expand(const std::string& spec, bool no_lfn_matching) {
    file_list list;
    EXPECT_TRUE(expand_file_spec(fs(), spec, no_lfn_matching, list)) << spec;
    return list;
}

// Hidden and read-only files are selected, a directory whose name matches is not,
// each once.
TEST_F(FileSpec, StarDotCSelectsHiddenAndReadOnlyFilesButNoDirectory) {
    scratch_dir dir;
    write_file(dir / "b.c", "");
    write_file(dir / "a.c", "");
    write_file(dir / ".hidden.c", "");
    write_file(dir / "ro.c", "");
    test::set_read_only(dir / "ro.c", true);
    write_file(dir / "x.h", "");
    test::make_dir(dir / "sub.c");
    const std::string hidden = test::short_name_of(dir / ".hidden.c");

    {
        SCOPED_TRACE("drive C, long names, relative to the current directory");
        working_dir cwd(dir.path());
        file_list list = expand("*.c", false);
        EXPECT_TRUE(list.spec_lfn);
        EXPECT_EQ(list.source_dir, short_form(dir.dos()) + "\\");
        EXPECT_EQ(list.name_pattern, "*.c");
        EXPECT_EQ(short_names(list), sorted({hidden, "A.C", "B.C", "RO.C"}));
        EXPECT_EQ(long_names(list), (names{".hidden.c", "a.c", "b.c", "ro.c"}));
    }
    forget_host_state();
    {
        SCOPED_TRACE("drive without long names, current directory of that drive");
        add_test_drive('D', dir.path(), false);
        file_list list = expand("D:*.c", false);
        EXPECT_FALSE(list.spec_lfn);
        EXPECT_EQ(list.source_dir, "D:\\");
        EXPECT_EQ(short_names(list), sorted({hidden, "A.C", "B.C", "RO.C"}));
    }
}

// A pattern without a dot also reaches names with an extension through the search,
// but selects only what it matches; "readme." and "*.*" select bare names too.
TEST_F(FileSpec, BareNamesAndExtensions) {
    scratch_dir dir;
    write_file(dir / "README", "");
    write_file(dir / "README.TXT", "");
    write_file(dir / "READMEX", "");
    struct spec_case {
        std::string spec;
        names expected;
    };
    const spec_case cases[] = {
        {"readme", {"README"}},
        {"readme.", {"README"}},
        {"*.*", {"README", "README.TXT", "READMEX"}},
        {"*", {"README", "README.TXT", "READMEX"}},
        {"*.", {"README", "READMEX"}},
        {"readme.*", {"README", "README.TXT"}},
    };
    for (bool long_names_on : {false, true}) {
        forget_host_state();
        add_test_drive('D', dir.path(), long_names_on);
        for (const spec_case& c : cases) {
            SCOPED_TRACE("long names " + std::to_string(long_names_on) + ", spec " + c.spec);
            file_list list = expand("D:\\" + c.spec, false);
            EXPECT_EQ(short_names(list), c.expected);
        }
    }
}

// On plain DOS the platform's search delivers both names for A*B.TXT; only the
// matcher's answer selects.
TEST_F(FileSpec, MatcherNarrowsThePlatformSearch) {
    scratch_dir dir;
    write_file(dir / "AXB.TXT", "");
    write_file(dir / "AXC.TXT", "");
    add_test_drive('D', dir.path(), false);
    file_list list = expand("D:\\a*b.txt", false);
    EXPECT_EQ(short_names(list), (names{"AXB.TXT"}));
    EXPECT_EQ(list.name_pattern, "a*b.txt");
}

// Long names match by either name; /X matches short names only but still carries
// the long name for messages and output names.
TEST_F(FileSpec, LongAndShortNameSelection) {
    scratch_dir dir;
    write_file(dir / "index.html", "");
    write_file(dir / "notes.txt", "");
    const std::string base = dir.dos();
    const std::string index = test::short_name_of(dir / "index.html");
    struct spec_case {
        std::string pattern;
        bool no_lfn_matching;
    };
    for (const spec_case& c : {spec_case{"*.html", false}, spec_case{"*.htm", false},
                               spec_case{"*.htm", true}, spec_case{index, true}}) {
        SCOPED_TRACE(c.pattern + (c.no_lfn_matching ? " /X" : ""));
        file_list list = expand(base + c.pattern, c.no_lfn_matching);
        EXPECT_TRUE(list.spec_lfn);
        EXPECT_EQ(short_names(list), (names{index}));
        EXPECT_EQ(long_names(list), (names{"index.html"}));
    }
    file_list none;
    EXPECT_FALSE(expand_file_spec(fs(), base + "*.html", true, none));
    EXPECT_EQ(none.name_pattern, "*.html");
}

// The host's services, with every long-path query failing.
class no_long_paths : public file_services_wrapper {
public:
    no_long_paths() : file_services_wrapper(&host_file_services()) {}
    int get_long_path(const std::string&, std::string&) override { return 1; }
};

// Without a long form a file is still selected by its short name, which then
// serves as its long name too.
TEST_F(FileSpec, ShortNameStandsInWhenTheLongFormFails) {
    scratch_dir dir;
    write_file(dir / "Long name.txt", "");
    write_file(dir / "notes.txt", "");
    const std::string long_one = test::short_name_of(dir / "Long name.txt");
    add_test_drive('D', dir.path(), true);
    no_long_paths services;
    test::fs_override use(&services);
    file_list list = expand("D:\\*.txt", false);
    EXPECT_TRUE(list.spec_lfn);
    EXPECT_EQ(short_names(list), sorted({long_one, "NOTES.TXT"}));
    EXPECT_EQ(long_names(list), sorted({long_one, "NOTES.TXT"}));
}

// A file named by its long name in a directory with a long name is reached through
// the short form; its long name is kept for display.
TEST_F(FileSpec, OneFileByItsLongName) {
    scratch_dir dir;
    test::make_dir(dir / "Long Directory");
    write_file(dir / "Long Directory/Some File.txt", "");
    write_file(dir / "Long Directory/Other File.txt", "");
    file_list list = expand(dir.dos() + "Long Directory\\Some File.txt", false);
    const std::string short_dir = short_form(dir.dos() + "Long Directory");
    const std::string some = test::short_name_of(dir / "Long Directory/Some File.txt");
    EXPECT_EQ(list.source_dir, short_dir + "\\");
    EXPECT_EQ(short_dir.substr(short_dir.rfind('\\') + 1),
              test::short_name_of(dir / "Long Directory"));
    EXPECT_EQ(list.name_pattern, some);
    EXPECT_EQ(short_names(list), (names{some}));
    EXPECT_EQ(long_names(list), (names{"Some File.txt"}));

    // A pattern below the long directory keeps its final component as written.
    list = expand(dir.dos() + "Long Directory\\* file.txt", false);
    EXPECT_EQ(list.source_dir, short_dir + "\\");
    EXPECT_EQ(list.name_pattern, "* file.txt");
    EXPECT_EQ(long_names(list), (names{"Other File.txt", "Some File.txt"}));
}

// With long names, names are matched first and only a selected entry is asked
// whether the search would deliver it (a directory is never selected); few are
// asked one by one, many by one search; entries the pattern does not select are
// not looked at.
TEST_F(FileSpec, OnlySelectedEntriesAreLookedAt) {
    scratch_dir dir;
    for (int i = 0; i < 50; ++i)
        write_file(dir / ("other" + std::to_string(i) + ".c"), "");
    write_file(dir / "a.txt", "");
    test::make_dir(dir / "d.txt");
    add_test_drive('D', dir.path(), true);
    // Counts the searches the expansion makes; the listing by names goes to the host.
    test::recording_services counting;
    counting.direct_composites = true;
    test::fs_override use(&counting);

    file_list list = expand("D:\\*.txt", false);
    EXPECT_EQ(long_names(list), (names{"a.txt"}));
    EXPECT_EQ(counting.calls("find_first"), 2);  // a.txt and d.txt
    EXPECT_EQ(counting.calls("get_long_path"), 0);

    counting.reset_calls();
    list = expand("D:\\other7.c", false);
    EXPECT_EQ(long_names(list), (names{"other7.c"}));
    EXPECT_EQ(counting.calls("find_first"), 1);

    counting.reset_calls();
    list = expand("D:\\*", false);
    EXPECT_EQ(counting.calls("find_first"), 1);
    ASSERT_EQ(list.entries.size(), 51u);
    EXPECT_EQ(long_names(list)[0], "a.txt");

    // The same selection by the plain search (/X), and on a drive without long names.
    for (bool lfn : {true, false}) {
        SCOPED_TRACE(lfn ? "/X" : "no long names");
        add_test_drive('D', dir.path(), lfn);
        list = expand("D:\\*.txt", lfn);
        EXPECT_EQ(short_names(list), (names{"A.TXT"}));
    }
}

// "\*.txt" searches the root of the current drive; "C:*.txt" the current
// directory of drive C, whatever the current drive is.
TEST_F(FileSpec, RootAndDriveRelativePatterns) {
    scratch_dir root;
    write_file(root / "top.txt", "");
    test::make_dir(root / "sub");
    write_file(root / "sub/deep.txt", "");
    scratch_dir cwd_dir;
    write_file(cwd_dir / "here.txt", "");
    write_file(cwd_dir / "here.c", "");

    add_test_drive('D', root.path(), false);
    current_drive_services services(3);
    test::fs_override use(&services);
    working_dir cwd(cwd_dir.path());

    file_list list = expand("\\*.txt", false);
    EXPECT_EQ(list.source_dir, "D:\\");
    EXPECT_EQ(short_names(list), (names{"TOP.TXT"}));

    list = expand("C:*.txt", false);
    EXPECT_TRUE(list.spec_lfn);
    EXPECT_EQ(list.source_dir, short_form(cwd_dir.dos()) + "\\");
    EXPECT_EQ(long_names(list), (names{"here.txt"}));
}

// Nothing selected, a directory that does not exist and a letter that names no
// drive all end the run quoting the final component only.
TEST_F(FileSpec, EmptySelectionEndsTheRun) {
    scratch_dir dir;
    write_file(dir / "a.c", "");
    add_test_drive('D', dir.path(), false);
    struct spec_case {
        std::string spec;
        std::string quoted;
    };
    const spec_case cases[] = {
        {dir.dos() + "*.XYZ", "*.XYZ"},
        {dir.dos() + "missing\\*.c", "*.c"},
        {"D:\\missing\\*.c", "*.c"},
        {"D:\\*.XYZ", "*.XYZ"},
        {"Q:*.c", "*.c"},
        {"Q:\\*.c", "*.c"},
        {dir.dos() + "%s%d*.c", "%s%d*.c"},
        {"D:\\", ""},
    };
    for (const spec_case& c : cases) {
        SCOPED_TRACE(c.spec);
        file_list list;
        EXPECT_FALSE(expand_file_spec(fs(), c.spec, false, list));
        EXPECT_EQ(list.name_pattern, c.quoted);
        EXPECT_TRUE(list.entries.empty());
    }
}

}  // namespace
}  // namespace talvoren

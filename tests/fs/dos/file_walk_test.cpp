// The walk of a file pattern through a tree of directories, on the in-memory
// file services: the order of files and directories, what is not entered, the
// names each entry carries, ignore patterns, and the directories made below a
// destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "fs/dos/directories.h"
#include "fs/dos/file_spec.h"
#include "fs/dos/path_split.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using names = std::vector<std::string>;

class FileWalk : public ::testing::Test {
protected:
    FileWalk() : installed_(&recording_) {
        for (const char* path :
             {"C:\\W\\b.c", "C:\\W\\a.c", "C:\\W\\notes.txt", "C:\\W\\Sub Dir\\s.c",
              "C:\\W\\Sub Dir\\deep\\d.c", "C:\\W\\alpha\\x.c", "C:\\W\\.git\\g.c",
              "C:\\W\\tolink\\l.c", "C:\\W\\alpha.c\\y.txt"}) {
            mem_.write_file(path, "");
        }
        mem_.mark_link("C:\\W\\tolink");
    }

    // Each entry as its message name, relative to the pattern's directory.
    names walk(const std::string& spec, const walk_options& options) {
        file_list list;
        EXPECT_TRUE(expand_file_spec(fs(), spec, options, list)) << spec;
        names shown;
        for (const file_entry& entry : list.entries) {
            shown.push_back(message_name(list, entry));
        }
        return shown;
    }

    test::memory_file_services mem_;
    // Counts the walk's calls and fails those a test names.
    test::recording_services recording_{&mem_};
    test::fs_override installed_;
};

walk_options recursive() {
    walk_options options;
    options.recurse = true;
    options.identify = true;
    return options;
}

// Each directory's files come first, then its subdirectories in search order
// (byte order of the names here),
// each walked whole; a hidden directory and a link are not entered; a directory
// whose name matches the pattern is entered, never selected.
TEST_F(FileWalk, FilesFirstThenSubdirectoriesInSearchOrder) {
    const int searches_before = recording_.calls("find_first");
    EXPECT_EQ(walk("C:\\W\\*.c", recursive()),
              (names{"a.c", "b.c", "Sub Dir\\s.c", "Sub Dir\\deep\\d.c", "alpha\\x.c"}));
    // One search per directory entered (W, Sub Dir, deep, alpha, alpha.c) gives
    // both its files and its subdirectories.
    EXPECT_EQ(recording_.calls("find_first") - searches_before, 5);
    // Without recursion, only the pattern's own directory.
    EXPECT_EQ(walk("C:\\W\\*.c", walk_options()), (names{"a.c", "b.c"}));
}

TEST_F(FileWalk, EntriesCarryTheirDirectoryInBothForms) {
    file_list list;
    ASSERT_TRUE(expand_file_spec(fs(), "C:\\W\\d.c", recursive(), list));
    ASSERT_EQ(list.entries.size(), 1u);
    const file_entry& entry = list.entries[0];
    EXPECT_EQ(entry.subdir_short, "SUBDIR~1\\DEEP\\");
    EXPECT_EQ(entry.subdir_long, "Sub Dir\\deep\\");
    EXPECT_EQ(entry_directory(list, entry), "C:\\W\\SUBDIR~1\\DEEP\\");
    EXPECT_EQ(entry.identity, "C:\\W\\Sub Dir\\deep\\d.c");
}

// An ignore pattern skips files and whole directories by long name, case ignored,
// also without recursion.
TEST_F(FileWalk, IgnorePatternsSkipFilesAndDirectories) {
    struct ignore_case {
        std::vector<std::string> ignore;
        bool recurse;
        names expected;
    };
    const ignore_case cases[] = {
        {{"SUB*"}, true, {"a.c", "b.c", "alpha\\x.c"}},
        {{"deep", "a*"}, true, {"b.c", "Sub Dir\\s.c"}},
        {{"?.C"}, true, {}},
        {{"b.c"}, false, {"a.c"}},
        {{"SUBDIR~1"}, true, {"a.c", "b.c", "Sub Dir\\s.c", "Sub Dir\\deep\\d.c", "alpha\\x.c"}},
        // "*." matches the names without an extension, also beside other patterns.
        {{"*."}, true, {"a.c", "b.c"}},
        {{"*.", "zzz"}, true, {"a.c", "b.c"}},
        {{"zzz", "*."}, true, {"a.c", "b.c"}},
    };
    for (const ignore_case& c : cases) {
        SCOPED_TRACE(c.ignore[0] + (c.ignore.size() > 1 ? " " + c.ignore[1] : ""));
        walk_options options;
        options.recurse = c.recurse;
        options.ignore = c.ignore;
        file_list list;
        expand_file_spec(fs(), "C:\\W\\*.c", options, list);
        names shown;
        for (const file_entry& entry : list.entries) {
            shown.push_back(message_name(list, entry));
        }
        EXPECT_EQ(shown, c.expected);
    }
}

// The destination is not walked into, by whatever form of its path it is given.
TEST_F(FileWalk, TheDestinationIsNotEntered) {
    walk_options options = recursive();
    options.skip_directory = "C:\\W\\SUBDIR~1\\..\\sub dir\\";
    EXPECT_EQ(walk("C:\\W\\*.c", options), (names{"a.c", "b.c", "alpha\\x.c"}));
}

// Without long names every name is a short one, and a file is known by its
// absolute path in upper case.
TEST_F(FileWalk, ADriveWithoutLongNames) {
    mem_.add_drive('D', false);
    mem_.write_file("D:\\TOP\\A.C", "");
    mem_.write_file("D:\\TOP\\SUB\\B.C", "");
    mem_.set_current_directory("D:\\TOP");
    file_list list;
    ASSERT_TRUE(expand_file_spec(fs(), "D:*.C", recursive(), list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(message_name(list, list.entries[1]), "SUB\\B.C");
    EXPECT_EQ(list.entries[1].identity, "D:\\TOP\\SUB\\B.C");
    EXPECT_EQ(path_identity(fs(), "d:sub\\..\\sub\\b.c"), "D:\\TOP\\SUB\\B.C");
    EXPECT_EQ(path_identity(fs(), "q:x"), "");
}

// Patterns that share a listing select what each would select alone, and the
// directory is searched once.
TEST_F(FileWalk, ASharedListingSelectsAsASearchOfItsOwn) {
    for (const char* path :
         {"C:\\L\\ABC.C", "C:\\L\\abc.c", "C:\\L\\readme", "C:\\L\\Long Name.txt", "C:\\L\\x.c"}) {
        mem_.write_file(path, "");
    }
    const char* specs[] = {"C:\\L\\ABC.C",        "C:\\L\\abc.c",         "C:\\L\\readme.",
                           "C:\\L\\LONGNA~1.TXT", "C:\\L\\long name.TXT", "C:\\L\\*.c",
                           "C:\\L\\none"};
    listing_cache listings;
    walk_options own;
    own.identify = true;
    walk_options shared = own;
    shared.listings = &listings;
    int alone_searches = 0;
    int shared_searches = 0;
    for (const char* spec : specs) {
        SCOPED_TRACE(spec);
        file_list alone;
        file_list together;
        int before = recording_.calls("find_first");
        const bool found = expand_file_spec(fs(), spec, own, alone);
        alone_searches += recording_.calls("find_first") - before;
        before = recording_.calls("find_first");
        EXPECT_EQ(expand_file_spec(fs(), spec, shared, together), found);
        shared_searches += recording_.calls("find_first") - before;
        ASSERT_EQ(together.entries.size(), alone.entries.size());
        for (std::size_t i = 0; i < alone.entries.size(); ++i) {
            EXPECT_EQ(together.entries[i].short_name, alone.entries[i].short_name);
            EXPECT_EQ(together.entries[i].identity, alone.entries[i].identity);
        }
    }
    // The directory is listed for the first pattern, which asks for its own name
    // only (here through the listing), and once more for all later ones, instead
    // of once for each.
    EXPECT_EQ(alone_searches - shared_searches, 7 - 2);
}

// A name without wildcards selects the same files whether it is the first to ask
// of a shared listing (one pass over the names) or comes after others (the index).
TEST_F(FileWalk, FirstNameAskedSelectsAsLaterOnes) {
    for (const char* path : {"C:\\L\\ABC.C", "C:\\L\\abc.c", "C:\\L\\readme", "C:\\L\\readme.",
                             "C:\\L\\Long Name.txt", "C:\\L\\x.c"}) {
        mem_.write_file(path, "");
    }
    const char* specs[] = {
        "C:\\L\\ABC.C",        "C:\\L\\abc.c",         "C:\\L\\readme.", "C:\\L\\README",
        "C:\\L\\LONGNA~1.TXT", "C:\\L\\long name.TXT", "C:\\L\\none",    "C:\\L\\.",
        "C:\\L\\readme.."};
    walk_options options;
    options.identify = true;
    listing_cache warmed;
    options.listings = &warmed;
    file_list ignored_list;
    expand_file_spec(fs(), "C:\\L\\x.c", options, ignored_list);
    expand_file_spec(fs(), "C:\\L\\none", options, ignored_list);
    for (const char* spec : specs) {
        SCOPED_TRACE(spec);
        listing_cache fresh;
        walk_options first = options;
        first.listings = &fresh;
        file_list by_pass;
        file_list by_index;
        const bool found = expand_file_spec(fs(), spec, first, by_pass);
        EXPECT_EQ(expand_file_spec(fs(), spec, options, by_index), found);
        ASSERT_EQ(by_pass.entries.size(), by_index.entries.size());
        for (std::size_t i = 0; i < by_pass.entries.size(); ++i) {
            EXPECT_EQ(by_pass.entries[i].short_name, by_index.entries[i].short_name);
            EXPECT_EQ(by_pass.entries[i].identity, by_index.entries[i].identity);
        }
    }
}

// The walk, git's rules, the identities and the directories made go to the
// services handed in, never to the run's own (here mem_).
TEST_F(FileWalk, EverythingIsAskedOfTheServicesHandedIn) {
    test::memory_file_services other;
    other.write_file("C:\\W\\.git\\HEAD", "");
    other.write_file("C:\\W\\.gitignore", "skip.c\n");
    for (const char* path : {"C:\\W\\only.c", "C:\\W\\skip.c", "C:\\W\\In Sub\\s.c"}) {
        other.write_file(path, "");
    }
    walk_options options = recursive();
    options.git_ignore = true;
    options.identify = true;
    options.skip_directory = "C:\\W\\In Sub";
    for (const char* spec : {"C:\\W\\*.c", "C:\\W\\only.c"}) {
        SCOPED_TRACE(spec);
        file_list list;
        ASSERT_TRUE(expand_file_spec(other, spec, options, list));
        ASSERT_EQ(list.entries.size(), 1u);
        EXPECT_EQ(list.entries[0].long_name, "only.c");
        EXPECT_EQ(list.entries[0].identity, "C:\\W\\only.c");
    }
    EXPECT_EQ(path_identity(other, "C:\\W\\In Sub\\s.c"), "C:\\W\\In Sub\\s.c");
    EXPECT_EQ(make_directories(other, "C:\\W\\", "New\\"), 4u);
    EXPECT_TRUE(other.is_directory("C:\\W\\New"));
    EXPECT_FALSE(mem_.exists("C:\\W\\New"));
    EXPECT_EQ(path_kind(other, "C:\\W\\only.c"), 1);
    EXPECT_EQ(lfn_dir_kind(other, "C:\\W\\In Sub"), 1);
    EXPECT_EQ(lfn_path_kind(fs(), "C:\\W\\only.c"), 0);
}

TEST_F(FileWalk, MakeDirectoriesMakesWhatIsMissing) {
    mem_.make_dir("C:\\OUT\\have");
    EXPECT_EQ(make_directories(fs(), "C:\\OUT\\", "have\\New One\\deeper\\"), 20u);
    EXPECT_TRUE(mem_.is_directory("C:\\OUT\\have\\New One\\deeper"));
    // A file where a directory should go stops the making there.
    mem_.write_file("C:\\OUT\\file", "");
    EXPECT_EQ(make_directories(fs(), "C:\\OUT\\", "have\\file2\\"), 11u);
    EXPECT_EQ(make_directories(fs(), "C:\\OUT\\", "file\\below\\"), 0u);
    EXPECT_EQ(mem_.read_file("C:\\OUT\\file"), "");
}

// The tree keeps the directories it reached held and reaches only what changes;
// without `create` a missing directory is missing, and a link on the way blocks
// as a file does.
TEST_F(FileWalk, DestinationTreeReachesDirectoriesFromTheHeldOnes) {
    mem_.make_dir("C:\\OUT\\have");
    mem_.make_dir("C:\\ELSEWHERE");
    mem_.make_dir("C:\\OUT\\linked");
    mem_.mark_link("C:\\OUT\\linked");
    destination_tree tree(fs(), "C:\\OUT\\");
    int handle = -1;
    std::size_t done = 0;
    EXPECT_EQ(tree.reach("have\\new\\", false, handle, done), destination_tree::reached::missing);
    EXPECT_EQ(done, 5u);
    EXPECT_FALSE(mem_.exists("C:\\OUT\\have\\new"));
    ASSERT_EQ(tree.reach("have\\new\\", true, handle, done), destination_tree::reached::directory);
    EXPECT_EQ(done, 9u);
    EXPECT_TRUE(mem_.is_directory("C:\\OUT\\have\\new"));
    const int searches = recording_.calls("find_first");
    int again = -1;
    ASSERT_EQ(tree.reach("have\\new\\", false, again, done), destination_tree::reached::directory);
    EXPECT_EQ(again, handle);
    EXPECT_EQ(recording_.calls("find_first"), searches);
    int top = -1;
    ASSERT_EQ(tree.reach("", false, top, done), destination_tree::reached::directory);
    EXPECT_NE(top, handle);
    for (bool create : {false, true}) {
        EXPECT_EQ(tree.reach("linked\\below\\", create, handle, done),
                  destination_tree::reached::blocked);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(handle, -1);
    }
    EXPECT_FALSE(mem_.exists("C:\\OUT\\linked\\below"));
    // A destination that is not there holds nothing: what is made below it fails.
    destination_tree nowhere(fs(), "C:\\MISSING\\");
    EXPECT_EQ(nowhere.reach("sub\\", true, handle, done), destination_tree::reached::blocked);
    EXPECT_EQ(done, 0u);
}

// A rule file that cannot be read ends the walk with its error, whether it is
// the top's, read before the walk, or one met in a directory the walk enters.
TEST_F(FileWalk, AnUnreadableRuleFileEndsTheWalkWithItsError) {
    mem_.write_file("C:\\W\\.gitignore", "notes.txt\n");
    mem_.write_file("C:\\W\\Sub Dir\\.gitignore", "deep/\n");
    walk_options options = recursive();
    options.git_ignore = true;
    const struct {
        int failing_read;  // the top's file takes two reads: its text, then its end
        bool top;
    } cases[] = {{1, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing_read);
        recording_.fail("read", recording_.calls("read") + c.failing_read,
                        test::fault_mode::from_then_on);
        file_list list;
        EXPECT_FALSE(expand_file_spec(fs(), "C:\\W\\*.c", options, list));
        recording_.stop_failing("read");
        ASSERT_TRUE(list.error);
        EXPECT_EQ(list.error->code, 2);
        const std::string& message = list.error->message;
        EXPECT_EQ(message.rfind("error reading from \"C:\\W\\", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - 11), ".gitignore\"") << message;
        EXPECT_EQ(message == "error reading from \"C:\\W\\.gitignore\"", c.top) << message;
    }
    // Read whole, the same rules skip what they name.
    EXPECT_EQ(walk("C:\\W\\*.c", options), names({"a.c", "b.c", "Sub Dir\\s.c", "alpha\\x.c"}));
}

}  // namespace
}  // namespace talvoren

// The entries one name selects in a big directory, found without listing it
// where the answer cannot differ: always the listing's answer, short names and
// order included, through the file services and through the expansion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fs/dos/file_spec.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::scratch_dir;

// More entries than a directory may hold to be listed for a single name.
constexpr int filler_files = 300;

// Entries of a case: "name" a file, "name/" a directory, "name@" a link to a
// file, "name!" a dangling link, "name%" a read-only file.
void make_entry(const scratch_dir& dir, std::string entry) {
    const char kind = entry.back();
    if (kind == '/' || kind == '@' || kind == '!' || kind == '%') {
        entry.pop_back();
    }
    const std::string path = dir / ("big/" + entry);
    if (kind == '/') {
        test::make_dir(path);
    } else if (kind == '@') {
        ASSERT_EQ(::symlink("z0", path.c_str()), 0);
    } else if (kind == '!') {
        ASSERT_EQ(::symlink("missing", path.c_str()), 0);
    } else {
        test::write_file(path, "");
        if (kind == '%') {
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
    }
}

struct named_case {
    std::vector<const char*> entries;  // of "big", beside the filler files
    const char* name;
    bool listed;  // whether the answer needs the listing of "big"
};

const named_case cases[] = {
    {{"f054320.c"}, "f054320.c", false},          // exact long name
    {{"f054320.c"}, "F054320.C", false},          // its 8.3 form
    {{"MAIN.C"}, "main.c", false},                // lower case of an upper-case name
    {{"main.c"}, "none.c", false},                // nothing holds it
    {{"sub/"}, "SUB", false},                     // a directory is an entry too
    {{"lnk.c@"}, "lnk.c", false},                 // a link
    {{"gone.c!"}, "GONE.C", false},               // a dangling link
    {{"ro.c%"}, "ro.c", false},                   // a read-only file
    {{"abc.c", "ABC.C"}, "abc.c", true},          // two spellings: the second takes an alias
    {{"abc.c", "ABC.C"}, "ABC.C", true},          //
    {{"Long Name.txt"}, "long name.txt", true},   // an alias depends on the others
    {{"Long Name.txt"}, "LONGNA~1.TXT", true},    // asked by its alias
    {{"ab~1.c", "a b.c"}, "AB~1.C", true},        // a valid name holding a tilde
    {{".hidden"}, ".hidden", true},               // no 8.3 form: an alias
    {{"readme"}, "readme.", true},                // the final dot selects "readme"
    {{"abcdefghi.c"}, "ABCDEFGHI.C", true},       // more spellings than are asked
    {{"bad\x01.c", "bad.c"}, "bad\x01.c", true},  // outside the DOS view
};

// The listing's answer: every entry of lfn_find_names that the name selects.
std::vector<named_entry> filtered_listing(const std::string& directory, const std::string& name) {
    std::vector<named_entry> all;
    EXPECT_EQ(fs().lfn_find_names(directory, all), 0);
    std::vector<named_entry> kept;
    for (const named_entry& entry : all) {
        if (name_can_select(name, entry.short_name) || name_can_select(name, entry.long_name)) {
            kept.push_back(entry);
        }
    }
    return kept;
}

void expect_same(const std::vector<named_entry>& got, const std::vector<named_entry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].short_name, want[i].short_name);
        EXPECT_EQ(got[i].long_name, want[i].long_name);
    }
}

class NamedEntriesPosix : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }
};

TEST_F(NamedEntriesPosix, AnswerIsTheListingsWithoutListingWhereItCannotDiffer) {
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        test::make_dir(dir / "big");
        for (int i = 0; i < filler_files; ++i) {
            test::write_file(dir / ("big/z" + std::to_string(i)), "");
        }
        for (const char* entry : c.entries) {
            make_entry(dir, entry);
        }
        const std::string big = dir.dos() + "big\\";
        forget_host_state();
        std::vector<named_entry> unlisted;
        const std::size_t before = host_listings_made();
        ASSERT_EQ(fs().lfn_find_named(big, c.name, unlisted), 0);
        EXPECT_EQ(host_listings_made() - before, c.listed ? 1u : 0u);

        forget_host_state();
        const std::vector<named_entry> want = filtered_listing(big, c.name);
        expect_same(unlisted, want);
        // Asked again of the listing the services hold now.
        std::vector<named_entry> listed;
        ASSERT_EQ(fs().lfn_find_named(big, c.name, listed), 0);
        expect_same(listed, want);
        // The default form, the listing filtered, agrees.
        std::vector<named_entry> by_default;
        ASSERT_EQ(fs().file_services::lfn_find_named(big, c.name, by_default), 0);
        expect_same(by_default, want);
    }
}

// A directory that cannot be listed fails as its listing does; one that does not
// exist fails too.
TEST_F(NamedEntriesPosix, UnlistableDirectoryFailsAsItsListing) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root lists any directory";
    }
    scratch_dir dir;
    test::make_dir(dir / "big");
    for (int i = 0; i < filler_files; ++i) {
        test::write_file(dir / ("big/z" + std::to_string(i)), "");
    }
    test::write_file(dir / "big/f.c", "");
    ASSERT_EQ(::chmod((dir / "big").c_str(), 0300), 0);  // searchable, not readable
    std::vector<named_entry> out;
    EXPECT_NE(fs().lfn_find_named(dir.dos() + "big\\", "f.c", out), 0);
    EXPECT_NE(fs().lfn_find_names(dir.dos() + "big\\", out), 0);
    ASSERT_EQ(::chmod((dir / "big").c_str(), 0700), 0);
    EXPECT_NE(fs().lfn_find_named(dir.dos() + "none\\", "f.c", out), 0);
}

// The expansion of one name selects what it selects after the directory was
// listed, and lists nothing where the services need not.
TEST_F(NamedEntriesPosix, ExpansionOfOneNameSelectsAsAfterAListing) {
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        test::make_dir(dir / "big");
        for (int i = 0; i < filler_files; ++i) {
            test::write_file(dir / ("big/z" + std::to_string(i)), "");
        }
        for (const char* entry : c.entries) {
            make_entry(dir, entry);
        }
        const std::string spec = dir.dos() + "big\\" + c.name;
        for (bool no_lfn_matching : {false, true}) {
            SCOPED_TRACE(no_lfn_matching ? "/X" : "long names");
            walk_options options;
            options.no_lfn_matching = no_lfn_matching;
            options.identify = true;
            forget_host_state();
            // The scratch directory's own path may need listings (a long name's
            // alias): those are made first.
            std::string short_form;
            ASSERT_EQ(fs().get_short_path(dir.dos() + "big", short_form), 0);
            file_list lazily;
            const std::size_t before = host_listings_made();
            const bool found = expand_file_spec(fs(), spec, options, lazily);
            // The plain search of a name without a dot is one for "name.*".
            if (!c.listed &&
                (!no_lfn_matching || std::string(c.name).find('.') != std::string::npos)) {
                EXPECT_EQ(host_listings_made() - before, 0u);
            }
            forget_host_state();
            std::vector<named_entry> all;
            ASSERT_EQ(fs().lfn_find_names(dir.dos() + "big\\", all), 0);
            file_list after_listing;
            EXPECT_EQ(expand_file_spec(fs(), spec, options, after_listing), found);
            ASSERT_EQ(lazily.entries.size(), after_listing.entries.size());
            for (std::size_t i = 0; i < lazily.entries.size(); ++i) {
                EXPECT_EQ(lazily.entries[i].short_name, after_listing.entries[i].short_name);
                EXPECT_EQ(lazily.entries[i].long_name, after_listing.entries[i].long_name);
                EXPECT_EQ(lazily.entries[i].identity, after_listing.entries[i].identity);
            }
        }
    }
}

}  // namespace
}  // namespace talvoren

// What every implementation of the file services promises of names and
// entries: long and short paths, the search, rename and delete, new
// directories, identities, and paths that name nothing (fixture:
// contract_fixture.h).
#include "fs/contract_fixture.h"

namespace talvoren {
namespace {

class FileEntriesContract : public FileServicesContract {};

// A long path names each component in its long form, whatever the case or form
// it was asked in; "." and ".." are walked (".x" is a name), doubled backslashes
// count as one, and ".." stops at the root. A path through a file, or to a file
// with a backslash after it, or to nothing, names nothing.
TEST_P(FileEntriesContract, LongPathsIgnoreCaseAndWalkDots) {
    ASSERT_EQ(fs().make_directory(at("Sub Dir")), 0);
    ASSERT_EQ(fs().make_directory(at("Sub Dir\\.x")), 0);
    put("Sub Dir\\Data.TXT", "d");
    put("index.html", "x");
    put("Main.c", "x");
    const std::string sub = short_name("Sub Dir");
    const std::string index = short_name("index.html");
    struct {
        std::string dos;
        const char* long_name;  // null: names nothing
    } cases[] = {
        {"Sub Dir\\.x\\..\\Data.TXT", "Sub Dir\\Data.TXT"},
        {"SUB DIR\\DATA.TXT", "Sub Dir\\Data.TXT"},
        {sub + "\\data.txt", "Sub Dir\\Data.TXT"},
        {ascii_lower(sub) + "\\data.txt", "Sub Dir\\Data.TXT"},
        {sub, "Sub Dir"},
        {"Sub Dir\\.\\Data.TXT", "Sub Dir\\Data.TXT"},
        {"Sub Dir\\..\\Sub Dir\\data.txt", "Sub Dir\\Data.TXT"},
        {"sub dir\\\\data.txt", "Sub Dir\\Data.TXT"},
        {index, "index.html"},
        {"INDEX.HTML", "index.html"},
        {"MAIN.C", "Main.c"},
        {"main.c", "Main.c"},
        {"nothing\\data.txt", nullptr},
        {"data.txt", nullptr},
        {"missing.c", nullptr},
        {"Sub Dir\\data.txt\\x", nullptr},
        {"Sub Dir\\data.txt\\", nullptr},
        {"Main.c\\", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        std::string long_path;
        EXPECT_EQ(fs().get_long_path(at(c.dos), long_path) == 0, c.long_name != nullptr);
        if (c.long_name != nullptr) {
            EXPECT_EQ(long_path, at(c.long_name));
        }
    }
    std::string root;
    EXPECT_EQ(fs().get_long_path("C:\\..\\..\\..", root), 0);
    EXPECT_EQ(root, "C:\\");
}

TEST_P(FileEntriesContract, SearchDeliversShortNamesAndAttributes) {
    make("b.c", "");
    make("a.c", "");
    make("notes.txt", "");
    make("Long Name.c", "");
    ASSERT_EQ(fs().lfn_set_attributes(at("b.c"), attr_read_only), 0);
    const int h = fs().lfn_open(at("Sub.c"), open_write | open_create, 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs().close(h), 0);
    ASSERT_EQ(fs().delete_file(at("SUB.C")), 0);

    // The long name's alias is the host's (a hash of the name under Wine): a valid
    // 8.3 name with the extension's first characters.
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.c"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_TRUE(is_valid_short_name(alias)) << alias;
    EXPECT_EQ(alias.substr(alias.size() - 2), ".C");
    const std::string file = std::to_string(attr_archive);
    const std::string read_only = std::to_string(attr_archive | attr_read_only);
    std::vector<std::string> expected = {"A.C:" + file, "B.C:" + read_only, alias + ":" + file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.C", attr_archive | attr_read_only), expected);
    EXPECT_EQ(search("NOTES.TXT", attr_archive), (std::vector<std::string>{"NOTES.TXT:" + file}));
    EXPECT_TRUE(search("*.XYZ", attr_archive).empty());
}

TEST_P(FileEntriesContract, FullPathsAndTheDriveAlone) {
    make("Long Name.txt", "");
    std::string long_path;
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.txt"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_TRUE(is_valid_short_name(alias)) << alias;
    EXPECT_NE(alias, "LONG NAME.TXT");
    ASSERT_EQ(fs().get_long_path(at(alias), long_path), 0);
    EXPECT_EQ(long_path, at("Long Name.txt"));
    EXPECT_NE(fs().get_long_path(at("missing.txt"), long_path), 0);

    // A drive alone names its current directory.
    std::string current;
    ASSERT_EQ(fs().lfn_get_current_dir(3, current), 0);
    ASSERT_EQ(fs().get_long_path("C:", long_path), 0);
    EXPECT_EQ(long_path, "C:\\" + current);
    EXPECT_TRUE(fs().lfn_on_drive("C:\\X"));
    EXPECT_FALSE(fs().lfn_on_drive("Q:\\X"));
    EXPECT_EQ(fs().current_drive(), 2);
    EXPECT_NE(fs().current_directory(17, current), 0);
}

// A rename by either name form takes a new long name and never replaces an
// entry, in whatever case it is written; a directory moves with what it holds.
// Delete takes files only, once. The search follows each change.
TEST_P(FileEntriesContract, RenameNeverReplacesAndDeleteTakesFilesOnly) {
    put("old name.txt", "o");
    put("other.txt", "x");
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    put("sub\\inner.txt", "i");
    const std::string file = ":" + std::to_string(attr_archive);
    const std::string directory = ":" + std::to_string(attr_directory);
    EXPECT_NE(fs().rename(at("OTHER.TXT"), at(short_name("old name.txt"))), 0);
    ASSERT_EQ(fs().lfn_rename(at(short_name("old name.txt")), at("New Name.txt")), 0);
    EXPECT_EQ(contents("New Name.txt"), "o");
    EXPECT_EQ(fs().lfn_open(at("old name.txt"), open_read, 0), -1);
    std::vector<std::string> expected = {short_name("New Name.txt") + file, "OTHER.TXT" + file,
                                         "SUB" + directory};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.*", any_entry), expected);

    EXPECT_NE(fs().rename(at("OTHER.TXT"), at("new name.TXT")), 0);
    EXPECT_NE(fs().lfn_rename(at("other.txt"), at("NEW NAME.txt")), 0);
    EXPECT_EQ(contents("New Name.txt"), "o");
    EXPECT_NE(fs().rename(at("missing.txt"), at("x.txt")), 0);
    EXPECT_NE(fs().rename(at("OTHER.TXT"), "Q:\\OTHER.TXT"), 0);
    ASSERT_EQ(fs().rename(at("OTHER.TXT"), at("B.TXT")), 0);
    EXPECT_EQ(contents("b.txt"), "x");
    EXPECT_EQ(fs().delete_file(at("b.txt")), 0);
    EXPECT_EQ(fs().lfn_open(at("b.txt"), open_read, 0), -1);
    EXPECT_NE(fs().delete_file(at("b.txt")), 0);

    EXPECT_EQ(search("SUB\\*.*", any_entry), (std::vector<std::string>{"INNER.TXT" + file}));
    ASSERT_EQ(fs().rename(at("SUB"), at("MOVED")), 0);
    EXPECT_EQ(search("MOVED\\*.*", any_entry), (std::vector<std::string>{"INNER.TXT" + file}));
    EXPECT_EQ(contents("moved\\inner.txt"), "i");
    EXPECT_NE(fs().delete_file(at("MOVED")), 0);
    expected = {short_name("New Name.txt") + file, "MOVED" + directory};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search("*.*", any_entry), expected);
}

// A pattern is matched field by field as on DOS: eight characters of name and
// three of extension, `*` filling its field, `?` also matching the blank padding
// of a shorter name; a name without wildcards is cut to its fields first.
// Hidden files and directories come only when the mask asks for them, and a
// character that only a host's own wildcards know finds nothing.
TEST_P(FileEntriesContract, SearchFillsFieldsTheDosWayAndHonoursTheMask) {
    for (const char* name : {"AXB.TXT", "AXC.TXT", "AB.TXT", "AXB.DOC", "BXB.TXT"}) {
        put(name, "x");
    }
    EXPECT_EQ(found("A*B.TXT", any_file),
              (std::vector<std::string>{"AB.TXT", "AXB.TXT", "AXC.TXT"}));
    find_record record;
    EXPECT_NE(fs().find_first(at("Q*.*"), any_file, record), 0);
    for (const char* name : {"file.txt", "file1.txt", "file12.txt"}) {
        put(name, "x");
    }
    EXPECT_EQ(found("FILE?.TXT", any_file), (std::vector<std::string>{"FILE.TXT", "FILE1.TXT"}));

    put("longfile.tex", "x");
    struct {
        const char* name;
        bool found;
    } single[] = {
        {"LONGFILE.TEX", true},     {"LONGFILENAME.TEXT", true}, {"longfile9.tex", true},
        {"LONGFILE.TEXTURE", true}, {"LONGFIL.TEX", false},      {"LONGFILE.TE", false},
    };
    for (const auto& c : single) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.name, any_file),
                  c.found ? std::vector<std::string>{"LONGFILE.TEX"} : std::vector<std::string>{});
    }

    put(".hidden", "x");
    under_test_->hide(".hidden");
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    const std::size_t files = 9;
    EXPECT_EQ(found("*.*", attr_read_only | attr_archive).size(), files);
    EXPECT_EQ(found("*.*", attr_read_only | attr_hidden | attr_archive).size(), files + 1);
    EXPECT_EQ(found("*.*", attr_read_only | attr_directory | attr_archive).size(), files + 1);
    EXPECT_EQ(found("*.*", any_entry).size(), files + 2);
    const std::string hidden = short_name(".hidden");
    ASSERT_EQ(fs().find_first(at(hidden), any_file, record), 0);
    EXPECT_EQ(record.attributes & attr_hidden, attr_hidden);
    EXPECT_NE(fs().find_first(at(hidden), attr_read_only | attr_archive, record), 0);
    for (const char* pattern : {"<", "A>B", "\"*", "a|b", "x:y"}) {
        EXPECT_NE(fs().find_first(at(pattern), any_entry, record), 0) << pattern;
    }
}

// Paths that name no entry of their own (dots, a drive alone, a trailing
// backslash, a name longer than any host takes), or a name no DOS long name can
// hold: no service acts on them, whatever it is asked to do, and nothing changes.
TEST_P(FileEntriesContract, HostilePathsFailCleanly) {
    ASSERT_EQ(fs().make_directory(at("cwd")), 0);
    put("plain.txt", "p");
    put("cwd\\f.txt", "f");
    under_test_->enter("cwd");
    const std::string huge(100000, 'x');
    std::string deep;
    for (int i = 0; i < 20000; ++i) {
        deep += "..\\";
    }
    struct hostile_case {
        std::string path;
        bool names_a_free_name;  // a create there could work: only the other services
        bool names_a_directory;  // the search and the long path may answer
    };
    const hostile_case cases[] = {
        {"", false, true},
        {".", false, true},
        {"..", false, true},
        {"C:", false, true},
        {"C:.", false, true},
        {"C:..", false, true},
        {".\\", false, true},
        {"f.txt\\..", false, true},
        {"\\..", false, true},
        {at("plain.txt\\"), false, false},
        {at("sub/../plain.txt"), false, false},
        {at(std::string("pl\0in.txt", 9)), false, false},
        {at(std::string("n\0.txt", 6)), false, false},
        {at("a\x01.txt"), false, false},
        {at("a\x7f.txt"), false, false},
        {at("a\xc2\x85.txt"), false, false},  // U+0085, a C1 control character
        {at("\x80\xff name.txt"), false, false},
        {at(huge), false, false},
        {at(huge + "\\" + huge), false, false},
        {"C:\\" + deep + huge, false, false},
        {at("sub/x.txt"), false, false},
        {at("x:y:z"), false, false},
        {at("A_B"), true, false},
        {"::", false, false},
        {":", false, false},
        {"5:\\x", false, false},
        {"\xff:\\x", false, false},
        {"Q:\\x", false, false},
    };
    const int temporary = fs().lfn_open(at("TALVOREN.$$$"), create_exclusive | open_temporary, 0);
    ASSERT_GE(temporary, 0);
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        unsigned attributes = 0;
        file_time time{1234567890, 0};
        EXPECT_EQ(fs().open(c.path, read_shared, permit_read), -1);
        EXPECT_EQ(fs().lfn_open(c.path, read_shared, 0), -1);
        if (!c.names_a_free_name) {
            EXPECT_EQ(fs().open(c.path, create_exclusive, permit_write), -1);
            EXPECT_EQ(fs().lfn_open(c.path, create_exclusive, 0), -1);
        }
        EXPECT_NE(fs().delete_file(c.path), 0);
        EXPECT_NE(fs().set_attributes(c.path, attr_read_only), 0);
        EXPECT_NE(fs().lfn_set_attributes(c.path, 0), 0);
        EXPECT_NE(fs().lfn_get_attributes(c.path, attributes), 0);
        EXPECT_NE(fs().lfn_get_write_time(c.path, time), 0);
        EXPECT_NE(fs().lfn_set_write_time(c.path, time), 0);
        EXPECT_NE(fs().rename(c.path, at("renamed")), 0);
        EXPECT_NE(fs().lfn_rename(c.path, at("renamed")), 0);
        EXPECT_NE(fs().replace_file(temporary, c.path, at("plain.txt"), nullptr), 0);
        if (on_host()) {
            // The in-memory services report a handle never given out as the test's fault.
            EXPECT_NE(fs().replace_file(-1, c.path, at("plain.txt"), nullptr), 0);
        }
        if (!c.names_a_directory) {
            std::string out;
            find_record record;
            EXPECT_NE(fs().find_first(c.path, any_entry, record), 0);
            EXPECT_NE(fs().get_long_path(c.path, out), 0);
        }
    }
    EXPECT_EQ(fs().close(temporary), 0);
    ASSERT_EQ(fs().delete_file(at("TALVOREN.$$$")), 0);
    EXPECT_EQ(contents("plain.txt"), "p");
    EXPECT_EQ(contents("cwd\\f.txt"), "f");
    EXPECT_EQ(search("*.*", any_entry),
              (std::vector<std::string>{"CWD:" + std::to_string(attr_directory),
                                        "PLAIN.TXT:" + std::to_string(attr_archive)}));
    if (on_host()) {
        // Not even an entry outside the services' view appeared.
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::u8path(under_test_->host_path("")))) {
            entries.push_back(entry.path().filename().u8string());
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"cwd", "plain.txt"}));
    }
    std::string root;
    EXPECT_EQ(fs().get_short_path("C:\\..\\" + deep, root), 0);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(fs().get_long_path("C:\\\\\\", root), 0);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(fs().get_long_path("C:\\..\\..\\.", root), 0);
    EXPECT_EQ(root, "C:\\");
}

// A new directory takes its name as written and is found by the search; nothing
// is made over an entry that exists or below a parent that does not.
TEST_P(FileEntriesContract, MakeDirectory) {
    ASSERT_EQ(fs().make_directory(at("New Dir")), 0);
    make("New Dir\\inside.txt", "in");
    EXPECT_EQ(contents("new dir\\INSIDE.TXT"), "in");
    std::string short_path;
    std::string long_path;
    ASSERT_EQ(fs().get_short_path(at("New Dir"), short_path), 0);
    ASSERT_EQ(fs().get_long_path(short_path, long_path), 0);
    EXPECT_EQ(long_path.substr(long_path.rfind('\\') + 1), "New Dir");
    const std::string short_name = short_path.substr(short_path.rfind('\\') + 1);
    EXPECT_EQ(search("*.*", attr_directory),
              (std::vector<std::string>{short_name + ":" + std::to_string(attr_directory)}));

    EXPECT_NE(fs().make_directory(at("New Dir")), 0);
    EXPECT_NE(fs().make_directory(at("new dir")), 0);
    EXPECT_NE(fs().make_directory(at("New Dir\\inside.txt")), 0);
    EXPECT_NE(fs().make_directory(at("missing\\below")), 0);
    EXPECT_EQ(contents("New Dir\\inside.txt"), "in");
}

// Where the services tell identities at all, every path to one entry (long or
// short form, through "..") gives the same one, and another entry another.
TEST_P(FileEntriesContract, IdentityOfAnEntryByAnyPath) {
    ASSERT_EQ(fs().make_directory(at("A Long Directory")), 0);
    ASSERT_EQ(fs().make_directory(at("other")), 0);
    entry_identity first;
    if (fs().get_identity(at("A Long Directory"), first) != 0) {
        GTEST_SKIP() << "these services tell no identities";
    }
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("A Long Directory"), short_path), 0);
    entry_identity by_short;
    entry_identity by_dots;
    entry_identity other;
    ASSERT_EQ(fs().get_identity(short_path + "\\", by_short), 0);
    ASSERT_EQ(fs().get_identity(at("other\\..\\a long directory"), by_dots), 0);
    ASSERT_EQ(fs().get_identity(at("other"), other), 0);
    EXPECT_EQ(by_short.device, first.device);
    EXPECT_EQ(by_short.index, first.index);
    EXPECT_EQ(by_dots.index, first.index);
    EXPECT_FALSE(other.device == first.device && other.index == first.index);
    EXPECT_NE(fs().get_identity(at("missing"), other), 0);
}

// The entries one name selects are those of the directory's listing that bear
// it as their long or short name (case ignored; "readme." selects README), in
// the listing's order and with its short names.
TEST_P(FileEntriesContract, EntriesOneNameSelectsAreTheListings) {
    for (const char* name : {"abc.c", "Long Name.c", "readme", "notes.txt"}) {
        make(name, "");
    }
    ASSERT_EQ(fs().make_directory(at("sub")), 0);
    std::string short_path;
    ASSERT_EQ(fs().get_short_path(at("Long Name.c"), short_path), 0);
    const std::string alias = short_path.substr(short_path.rfind('\\') + 1);
    for (const std::string& name :
         {std::string("ABC.C"), std::string("abc.c"), std::string("long name.C"), alias,
          std::string("README."), std::string("Sub"), std::string("missing.c")}) {
        SCOPED_TRACE(name);
        std::vector<named_entry> all;
        ASSERT_EQ(fs().lfn_find_names(under_test_->root(), all), 0);
        std::vector<std::string> expected;
        for (const named_entry& entry : all) {
            if (name_can_select(name, entry.short_name) || name_can_select(name, entry.long_name)) {
                expected.push_back(entry.short_name + "|" + entry.long_name);
            }
        }
        std::vector<named_entry> selected;
        ASSERT_EQ(fs().lfn_find_named(under_test_->root(), name, selected), 0);
        std::vector<std::string> got;
        for (const named_entry& entry : selected) {
            got.push_back(entry.short_name + "|" + entry.long_name);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.empty(), name == "missing.c");
    }
    // A directory that is not there fails as its listing does.
    std::vector<named_entry> none;
    EXPECT_EQ(fs().lfn_find_named(at("missing\\"), "abc.c", none) != 0,
              fs().lfn_find_names(at("missing\\"), none) != 0);
    EXPECT_TRUE(none.empty());
}

TALVOREN_CONTRACT_IMPLEMENTATIONS(FileEntriesContract);

}  // namespace
}  // namespace talvoren

// The Win32 file services seen through their DOS interface, where they are
// Windows' own: short names from the system, times as FILETIMEs, the attributes
// and access lists a replace keeps, the temporary file's guards, streams and
// devices. What both hosts do alike is in the contract suites
// (tests/fs/*_contract_test.cpp) and tests/fs/host_file_services_test.cpp.
//
// Where Wine differs from Windows the tests check what both share: Wine's short
// names are hashed ("INDE~P2W.HTM" for index.html, not "INDEX~1.HTM"), so they
// are asked of the system; a rename that changes only letter case succeeds and
// changes nothing there; listing order is not byte order.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "doubles/flag_names.h"
#include "fs/file_services.h"
#include "fs/test_hooks.h"
#include "fs/win/command_line.h"
#include "fs/win/file_services.h"
#include "support/test_support.h"
#include "support/win/access_lists.h"

namespace talvoren {
namespace {

using test::any_entry;
using test::any_file;
using test::create_exclusive;
using test::file_exists;
using test::read_access_list;
using test::read_file;
using test::read_shared;
using test::scratch_dir;
using test::set_access_list;
using test::user_sid;
using test::write_exclusive;
using test::write_file;

std::wstring wide(const std::string& text) {
    std::wstring out(text.begin(), text.end());
    for (wchar_t& c : out) {
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

class FileServicesWin : public ::testing::Test {
protected:
    void SetUp() override { forget_host_state(); }
    void TearDown() override { forget_host_state(); }

    // Short names of the entries of `dos_dir` that `mask` admits, in byte order.
    std::vector<std::string> listing(const std::string& dos_dir, unsigned mask = any_entry) {
        std::vector<std::string> names;
        find_record record;
        for (int rc = fs().find_first(dos_dir + "*.*", mask, record); rc == 0;
             rc = fs().find_next(record)) {
            names.push_back(record.short_name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    scratch_dir dir;
};

// The system makes the short names; a path that the system reads lexically (a
// ".." after a name that is not there, a trailing dot) names what it reads.
TEST_F(FileServicesWin, ShortAndLongFormsComeFromTheSystem) {
    write_file(dir / "index.html", "x");
    write_file(dir / "Main.c", "x");
    test::make_dir(dir / "Long Directory");
    write_file(dir / "Long Directory/inner.c", "x");
    const std::string long_dir = test::short_name_of(dir / "Long Directory");
    const std::string index = test::short_name_of(dir / "index.html");
    // A short name keeps the extension's first three characters in either system.
    EXPECT_EQ(index.substr(index.size() - 4), ".HTM");
    EXPECT_EQ(test::short_name_of(dir / "Main.c"), "MAIN.C");
    EXPECT_EQ(listing(dir.dos(), attr_read_only | attr_archive),
              (std::vector<std::string>{index, "MAIN.C"}));

    struct {
        std::string dos;
        const char* long_name;
    } cases[] = {
        {"sub\\..\\main.c", "Main.c"},
        {".\\MAIN.C.", "Main.c"},
        {long_dir + "\\INNER.C", "Long Directory\\inner.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        std::string long_path;
        ASSERT_EQ(fs().get_long_path(dir.dos() + c.dos, long_path), 0);
        EXPECT_EQ(long_path, dir.dos() + c.long_name);
    }
}

TEST_F(FileServicesWin, TimesConvertAtTheEndsOfTheRange) {
    struct {
        file_time time;
        bool fits;
    } cases[] = {
        {{0, 0}, true},
        {{-11644473600LL, 0}, true},  // 1601-01-01, the first FILETIME
        {{-11644473601LL, 0}, false},
        {{-1, 999999900}, true},
        {{1234567890, 1000000000}, false},
        {{1234567890, -1}, false},
        {{INT64_MAX, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.time.seconds) + "." + std::to_string(c.time.nanoseconds));
        FILETIME converted{};
        ASSERT_EQ(win::to_filetime(c.time, converted), c.fits);
        if (c.fits) {
            const file_time back = win::from_filetime(converted);
            EXPECT_EQ(back.seconds, c.time.seconds);
            EXPECT_EQ(back.nanoseconds, c.time.nanoseconds);
        }
    }
}

// The replace keeps the target's hidden attribute (and drops its read-only one);
// a handle the layer never gave out replaces nothing.
TEST_F(FileServicesWin, ReplaceTakesTheNameAndKeepsTheAttributes) {
    write_file(dir / "main.c", "old");
    // Hidden first: Wine keeps it in an extended attribute of the host file, which
    // a user who is not root cannot write once the file is read-only.
    ASSERT_TRUE(SetFileAttributesW(wide(dir / "main.c").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(wide(dir / "main.c").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(GetFileAttributesW(wide(dir / "main.c").c_str()) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const int temporary = create_exclusive | open_temporary;
    int h = fs().lfn_open(dir.dos() + "TALVOREN.$$$", temporary, 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs().write(h, "new", 3), 3);
    EXPECT_NE(fs().replace_file(h + 1, dir.dos() + "TALVOREN.$$$", dir.dos() + "MAIN.C", nullptr),
              0);
    EXPECT_EQ(read_file(dir / "main.c"), "old");
    EXPECT_TRUE(test::is_read_only(dir / "main.c"));

    ASSERT_EQ(fs().replace_file(h, dir.dos() + "TALVOREN.$$$", dir.dos() + "MAIN.C", nullptr), 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(read_file(dir / "main.c"), "new");
    EXPECT_FALSE(file_exists(dir / "TALVOREN.$$$"));
    const DWORD attributes = GetFileAttributesW(wide(dir / "main.c").c_str());
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A leftover temporary file gives way to a new file: a mark of the old one (file
// numbers may be reused) is not carried.
TEST_F(FileServicesWin, TemporaryFileIsMadeAnew) {
    const int temporary = write_exclusive | open_create | open_truncate | open_temporary;
    const std::string name = dir.dos() + "TALVOREN.$$$";
    write_file(dir / "TALVOREN.$$$", "left over");
    ASSERT_TRUE(SetFileAttributesW(wide(dir / "TALVOREN.$$$").c_str(), FILE_ATTRIBUTE_HIDDEN));
    int h = fs().lfn_open(name, temporary, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs().write(h, "mine", 4), 4);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(read_file(dir / "TALVOREN.$$$"), "mine");
    EXPECT_EQ(GetFileAttributesW(wide(dir / "TALVOREN.$$$").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Windows keeps the short names of a directory unique; Wine hashes long names
// into them, and among many similar names two share one. The layer delivers
// names that each reach their own file on both.
TEST_F(FileServicesWin, DeliveredNamesReachTheirOwnFiles) {
    std::set<std::string> names;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "collision candidate " + std::to_string(i) + ".txt";
        write_file(dir / name, name);
        names.insert(name);
    }
    const std::vector<std::string> found = listing(dir.dos(), attr_read_only | attr_archive);
    ASSERT_EQ(found.size(), names.size());
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size());
    std::set<std::string> reached;
    for (const std::string& name : found) {
        int h = fs().open(dir.dos() + name, read_shared, permit_read);
        ASSERT_GE(h, 0) << name;
        char buffer[64];
        const long got = fs().read(h, buffer, sizeof buffer);
        EXPECT_EQ(fs().close(h), 0);
        ASSERT_GT(got, 0) << name;
        reached.insert(std::string(buffer, static_cast<std::size_t>(got)));
    }
    EXPECT_EQ(reached, names);
}

// Whether the access list of `path` lets everyone read it.
bool everyone_reads(const std::string& path) {
    HANDLE file = CreateFileW(wide(path).c_str(), READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool reads = false;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                        nullptr, &descriptor) == ERROR_SUCCESS) {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        reads = dacl == nullptr;  // no list at all lets everyone in
        for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
                ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                EqualSid(reinterpret_cast<PSID>(&ace->SidStart), everyone) &&
                (ace->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) != 0) {
                reads = true;
            }
        }
        FreeSid(everyone);
        LocalFree(descriptor);
    }
    CloseHandle(file);
    return reads;
}

// The temporary file is private to the run's user while it is written; the
// replace gives it the access list of the file it replaces. Wine keeps no access
// lists of its own but maps them onto the host's permission bits and back, so
// what both share is checked: whether everyone may read the file.
TEST_F(FileServicesWin, TemporaryFileIsPrivateUntilItReplaces) {
    write_file(dir / "main.c", "old");
    const bool target_everyone = everyone_reads(dir / "main.c");
    const int temporary = write_exclusive | open_create | open_truncate | open_temporary;
    int h = fs().lfn_open(dir.dos() + "TALVOREN.$$$", temporary, 0);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(everyone_reads(dir / "TALVOREN.$$$"));
    ASSERT_EQ(fs().replace_file(h, dir.dos() + "TALVOREN.$$$", dir.dos() + "main.c", nullptr), 0);
    EXPECT_EQ(fs().close(h), 0);
    EXPECT_EQ(everyone_reads(dir / "main.c"), target_everyone);
}

// The access list of `path` in its text form, as the system gives it.
std::wstring access_list(const std::string& path) {
    std::wstring list;
    EXPECT_TRUE(read_access_list(path, list)) << path;
    return list;
}

// The replaced file has the access list of the file it replaces, exactly as the
// system gives it for that file: on Windows its entries; under Wine the host's
// permission bits, which Wine maps to a list and back, so that a list that
// gained entries (of the directory, say) would come out as other bits. (A list
// that lets no one write is a read-only file under Wine: the replace makes that
// writable, as ReplaceTakesTheNameAndKeepsTheAttributes shows.)
TEST_F(FileServicesWin, ReplaceGivesTheTargetsOwnAccessList) {
    const std::wstring user = user_sid();
    const std::wstring lists[] = {
        L"D:(A;;FRFW;;;" + user + L")(A;;FR;;;WD)",  // the owner writes, everyone reads
        L"D:(A;;FRFW;;;" + user + L")",              // the owner's alone
        L"D:(A;;FA;;;" + user + L")(A;;FRFX;;;WD)",  // everyone runs it
        L"D:(A;;FA;;;" + user + L")",                // the owner runs it
    };
    const int temporary =
        open_write | share_deny_all | open_create | open_truncate | open_temporary;
    for (const std::wstring& list : lists) {
        SCOPED_TRACE(std::string(list.begin(), list.end()));
        write_file(dir / "main.c", "old");
        set_access_list(dir / "main.c", list);
        const std::wstring before = access_list(dir / "main.c");
        int h = fs().lfn_open(dir.dos() + "TALVOREN.$$$", temporary, 0);
        ASSERT_GE(h, 0);
        ASSERT_EQ(fs().write(h, "new", 3), 3);
        ASSERT_EQ(fs().replace_file(h, dir.dos() + "TALVOREN.$$$", dir.dos() + "main.c", nullptr),
                  0);
        EXPECT_EQ(fs().close(h), 0);
        EXPECT_EQ(read_file(dir / "main.c"), "new");
        EXPECT_EQ(access_list(dir / "main.c"), before);
        set_access_list(dir / "main.c", L"D:(A;;FA;;;" + user + L")");
        ASSERT_TRUE(DeleteFileW(wide(dir / "main.c").c_str()));
    }
}

// Paths that the system would read as something else (a stream, a device, its
// own namespaces, a name it cuts its trailing dots from) or a name that is no
// UTF-8 fail and change nothing.
TEST_F(FileServicesWin, HostilePathsFailCleanly) {
    write_file(dir / "plain.txt", "p");
    const std::vector<std::string> bad = {
        dir.dos() + "plain.txt:stream",
        dir.dos() + "...",
        dir.dos() + "\xff\xfe.txt",
        "\\\\?\\C:\\x",
        "\\\\.\\NUL",  // "\", ".", "NUL" in DOS terms: a device, refused
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        std::string out;
        unsigned attributes = 0;
        EXPECT_EQ(fs().open(path, create_exclusive, permit_write), -1);
        EXPECT_EQ(fs().lfn_open(path, create_exclusive, 0), -1);
        EXPECT_NE(fs().delete_file(path), 0);
        EXPECT_NE(fs().set_attributes(path, 1), 0);
        EXPECT_NE(fs().lfn_get_attributes(path, attributes), 0);
        EXPECT_NE(fs().lfn_set_write_time(path, {0, 0}), 0);
        EXPECT_NE(fs().rename(path, dir.dos() + "renamed"), 0);
        EXPECT_NE(fs().replace_file(0, path, dir.dos() + "plain.txt", nullptr), 0);
    }
    EXPECT_FALSE(file_exists(dir / "renamed"));
    EXPECT_EQ(read_file(dir / "plain.txt"), "p");
    // A device name opens no device and makes no file of that name.
    for (const char* device :
         {"NUL", "con", "CON.txt", "Com1", "LPT9.c", "aux .x", "com\xc2\xb9.c", "LPT\xc2\xb3"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(fs().open(dir.dos() + device, read_shared, permit_read), -1);
        EXPECT_EQ(fs().lfn_open(dir.dos() + device, create_exclusive, 0), -1);
    }
    const auto entries = std::filesystem::directory_iterator(std::filesystem::u8path(dir.path()));
    EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 1);
}

TEST(CommandTailWin, TheTextBehindTheProgramNameAsItStands) {
    struct {
        const wchar_t* line;
        const char* tail;
    } cases[] = {
        {L"talvoren.exe *.c /Llib.ini /V1", " *.c /Llib.ini /V1"},
        {L"\"C:\\Program Files\\talvoren.exe\" \"my file.c\"  /V1", " \"my file.c\"  /V1"},
        {L"C:\\\"odd dir\"\\t.exe a", " a"},
        {L"t.exe\t/V1", "\t/V1"},
        {L"t.exe", ""},
        {L"\"t.exe", ""},
        {L"", ""},
        {L"t.exe caf\u00e9.c", " caf\xc3\xa9.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        std::string tail;
        ASSERT_TRUE(win::command_tail_of(c.line, tail));
        EXPECT_EQ(tail, c.tail);
    }
    const wchar_t unpaired[] = {L't', L' ', 0xD800, 0};
    std::string tail;
    EXPECT_FALSE(win::command_tail_of(unpaired, tail));
}

}  // namespace
}  // namespace talvoren

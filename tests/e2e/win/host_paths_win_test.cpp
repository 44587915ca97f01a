// Paths as Windows users meet them, through the built binary: files deep in a
// tree (full paths longer than the system's old limit), directories with long
// names that also have short ones, and names the system keeps for its devices.
// Entries are made and read through "\\?\" paths, which reach such names as
// plain files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fs/win/text.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

std::wstring raw(const std::string& path) {
    std::wstring wide;
    EXPECT_TRUE(win::to_wide(path, wide)) << path;
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return L"\\\\?\\" + wide;
}

void raw_dir(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(raw(path).c_str(), nullptr)) << path;
}

void raw_write(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(raw(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    CloseHandle(file);
}

std::string raw_read(const std::string& path) {
    HANDLE file = CreateFileW(raw(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot read " << path;
        return "";
    }
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        text.append(chunk, got);
    }
    CloseHandle(file);
    return text;
}

bool raw_exists(const std::string& path) {
    return GetFileAttributesW(raw(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the tree at `path` through "\\?\" paths, which the scratch directory's
// own removal does not use; for the life of the object, made after the scratch
// directory and so gone before it.
void raw_remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring entry = path + L"\\" + name;
            SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                raw_remove_tree(entry);
            } else {
                DeleteFileW(entry.c_str());
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

class raw_tree {
public:
    explicit raw_tree(const std::string& path) : path_(raw(path)) {}
    ~raw_tree() { raw_remove_tree(path_); }
    raw_tree(const raw_tree&) = delete;
    raw_tree& operator=(const raw_tree&) = delete;

private:
    std::wstring path_;
};

const char library_text[] = "[x:1]\nnew\n";
const char old_text[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char new_text[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";

// In place, with /U and with /C, for a file whose full path runs past 300
// characters: the replace takes the name the layer resolved, the system gives
// no path back that could fail.
TEST(HostPathsWin, FilesDeepInATreeAreUpdatedInPlace) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    raw_tree tree(dir / "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    std::string relative;
    for (char part = 'a'; part <= 'f'; ++part) {
        relative += std::string(50, part) + "/";
        raw_dir(dir / relative);
    }
    const std::string file = relative + "deep file.c";
    ASSERT_GT((dir / file).size(), 300u);
    raw_write(dir / file, old_text);

    run_result r = run_tool({file, "/Llib.ini", "/V1", "/C"}, dir.path());
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_NE(r.out.find("--- a/" + file), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+++ b/" + file), std::string::npos) << r.out;
    EXPECT_EQ(raw_read(dir / file), old_text);

    r = run_tool({file, "/Llib.ini", "/V1", "/U"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, completed("deep file.c"));
    EXPECT_EQ(raw_read(dir / file), new_text);
    EXPECT_FALSE(raw_exists(dir / (relative + "TALVOREN.$$$")));

    raw_write(dir / file, old_text);
    r = run_tool({file, "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(raw_read(dir / file), new_text);
    EXPECT_FALSE(raw_exists(dir / (relative + "TALVOREN.$$$")));
}

// Diff headers name a file by its path from the current directory in long
// form, also where the directories on the way have short names of their own
// (given short, in the pattern, too).
TEST(HostPathsWin, CheckHeadersNameDirectoriesByTheirLongNames) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "Long Project Directory");
    make_dir(dir / "Long Project Directory/source files");
    write_file(dir / "Long Project Directory/source files/a.c", old_text);
    const std::string project = dir / "Long Project Directory";
    const std::string short_sources = short_name_of(project + "/source files");
    ASSERT_FALSE(short_sources.empty());
    // (What follows the name on a header line is the diff's own business.) No
    // short name shows anywhere.
    const std::string header = "--- a/source files/a.c";
    for (const std::string& pattern : {std::string("source files/a.c"), short_sources + "/*.c"}) {
        SCOPED_TRACE(pattern);
        const run_result r = run_tool({pattern, "/L../lib.ini", "/V1", "/C"}, project);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_NE(r.out.find(header), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('~'), std::string::npos) << r.out;
    }
    // The current directory itself is reached by its short name.
    const std::string short_project = dir / short_name_of(project);
    const run_result r = run_tool({"source files/a.c", "/L../lib.ini", "/V1", "/C"}, short_project);
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_NE(r.out.find(header), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('~'), std::string::npos) << r.out;
}

// Entries with a device's name (with any extension, files and directories) are
// outside the tool's view: never listed, selected, entered or written; the run
// goes on over every other file.
TEST(HostPathsWin, DeviceNamesAreOutsideTheView) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "src");
    raw_tree tree(dir / "src");
    const std::vector<std::string> devices = {"nul.c", "aux.h", "CON", "LPT1.c", "com9", "prn.txt"};
    for (const std::string& name : devices) {
        raw_write(dir / ("src/" + name), old_text);
    }
    raw_dir(dir / "src/aux");
    raw_write(dir / "src/aux/inner.c", old_text);
    write_file(dir / "src/a.c", old_text);
    write_file(dir / "src/z.h", old_text);

    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"/R"}, {"/C"}, {"/U", "/R"}}) {
        std::vector<std::string> args = {"src/*.*", "/Llib.ini", "/V1"};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(command_tail_of(args));
        write_file(dir / "src/a.c", old_text);
        write_file(dir / "src/z.h", old_text);
        const run_result r = run_tool(args, dir.path());
        const bool check = extra.size() == 1 && extra[0] == "/C";
        EXPECT_EQ(r.exit_code, check ? 6 : 0) << r.err;
        if (check) {
            // The diffs of the two files alone (what else the check says goes
            // to standard error, and names no other file).
            EXPECT_EQ(r.err.find("could not"), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("--- a/src/a.c"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("--- a/src/z.h"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("--- a/src/a.c"), r.out.rfind("--- a/src/a.c")) << r.out;
            const std::size_t second = r.out.find("--- ", r.out.find("--- ") + 1);
            EXPECT_EQ(r.out.find("--- ", second + 1), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(sorted_lines(r.out), completed("a.c") + completed("z.h"));
        }
        EXPECT_EQ(read_file(dir / "src/a.c"), check ? old_text : new_text);
        for (const std::string& name : devices) {
            EXPECT_EQ(raw_read(dir / ("src/" + name)), old_text) << name;
        }
        EXPECT_EQ(raw_read(dir / "src/aux/inner.c"), old_text);
    }
    // A pattern that names only such a file selects nothing.
    const run_result r = run_tool({"src/nul.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(raw_read(dir / "src/nul.c"), old_text);
}

}  // namespace
}  // namespace talvoren::test

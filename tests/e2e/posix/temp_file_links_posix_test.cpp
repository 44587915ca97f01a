// The temporary file and the names around it, through the built binary: links and
// busy or odd entries at TALVOREN.$$$, who may read the temporary file, linked
// sources, the permissions of new outputs, and host names that no DOS name can hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const std::string temporary = "TALVOREN.$$$";
const char library_text[] = "[x:1]\nnew\n";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char replaced[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";
const char refused[] = "TALVOREN: could not write file \"TALVOREN.$$$\" (source = dest?)\n";

struct stat lstat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

mode_t process_umask() {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Whatever stands at the temporary name that is not an unused plain file of one
// link is refused before anything is written, and the file a link names is left
// exactly as it was (text, mode, link count).
TEST(TemporaryFilePosix, EntriesAtTheTemporaryNameThatAreRefused) {
    struct entry_case {
        const char* what;
        void (*place)(const scratch_dir& dir);
    };
    const entry_case cases[] = {
        {"symbolic link",
         [](const scratch_dir& d) {
             ASSERT_EQ(
                 ::symlink((d / "other/victim.txt").c_str(), (d / "src/TALVOREN.$$$").c_str()), 0);
         }},
        {"hard link",
         [](const scratch_dir& d) {
             ASSERT_EQ(::link((d / "other/victim.txt").c_str(), (d / "src/TALVOREN.$$$").c_str()),
                       0);
         }},
        {"directory", [](const scratch_dir& d) { make_dir(d / "src/TALVOREN.$$$"); }},
        {"read-only leftover",
         [](const scratch_dir& d) {
             write_file(d / "src/TALVOREN.$$$", "kept");
             ASSERT_EQ(::chmod((d / "src/TALVOREN.$$$").c_str(), 0444), 0);
         }},
        {"fifo",
         [](const scratch_dir& d) {
             ASSERT_EQ(::mkfifo((d / "src/TALVOREN.$$$").c_str(), 0600), 0);
         }},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        make_dir(dir / "src");
        make_dir(dir / "other");
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "src/a.c", with_section);
        write_file(dir / "other/victim.txt", "someone else's data\n");
        ASSERT_EQ(::chmod((dir / "other/victim.txt").c_str(), 0640), 0);
        c.place(dir);
        const struct stat victim_before = lstat_of(dir / "other/victim.txt");
        run_result r = run_tool({"src/a.c", "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, refused);
        EXPECT_EQ(read_file(dir / "src/a.c"), with_section);
        EXPECT_EQ(read_file(dir / "other/victim.txt"), "someone else's data\n");
        const struct stat victim_after = lstat_of(dir / "other/victim.txt");
        EXPECT_EQ(victim_after.st_mode, victim_before.st_mode);
        EXPECT_EQ(victim_after.st_uid, victim_before.st_uid);
        EXPECT_EQ(victim_after.st_nlink, victim_before.st_nlink);
    }
}

// A leftover of an earlier run is replaced by the next update; one that another
// program holds is left alone and the run stops; one that the pattern selects is
// refused as the output's own source.
TEST(TemporaryFilePosix, LeftoverIsTakenOverOnlyWhenNoOneHoldsIt) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "a.c", with_section);
    write_file(dir / temporary, "left over\n");
    int holder = ::open((dir / temporary).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    run_result r = run_tool({"a.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, refused);
    EXPECT_EQ(read_file(dir / temporary), "left over\n");
    EXPECT_EQ(read_file(dir / "a.c"), with_section);
    ::close(holder);

    r = run_tool({"*", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / temporary), "left over\n");

    r = run_tool({"a.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "a.c"), replaced);
    EXPECT_FALSE(file_exists(dir / temporary));
}

// The temporary file is readable by its owner only while it is written, so a run
// that fails in the middle leaves the text of a private source private.
TEST(TemporaryFilePosix, FailedRunLeavesAPrivateTemporaryFile) {
    for (mode_t source_mode : {mode_t{0600}, mode_t{0644}}) {
        SCOPED_TRACE(source_mode);
        scratch_dir dir;
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "a.c", "secret\n/* TALV:x. */\nold\n/* /TALV:x. */\n/* TALV:none. */\n");
        ASSERT_EQ(::chmod((dir / "a.c").c_str(), source_mode), 0);
        run_result r = run_tool({"a.c", "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 3) << r.out;
        ASSERT_TRUE(file_exists(dir / temporary));
        EXPECT_EQ(lstat_of(dir / temporary).st_mode & 0777, 0600u);
        EXPECT_EQ(lstat_of(dir / "a.c").st_mode & 0777, source_mode);
    }
}

// In place the new text takes the source's mode (not read-only) and, as root, its
// owner; a new output in a destination gets the source's bits within the umask
// with owner-write, never more than the source's; an existing output keeps its own.
TEST(TemporaryFilePosix, PermissionsOfTheOutputs) {
    const mode_t mask = process_umask();
    const bool root = ::geteuid() == 0;
    for (mode_t source_mode :
         {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}, mode_t{0666}}) {
        SCOPED_TRACE(source_mode);
        scratch_dir dir;
        make_dir(dir / "out");
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "a.c", with_section);
        write_file(dir / "b.c", with_section);
        write_file(dir / "out/b.c", "existing\n");
        ASSERT_EQ(::chmod((dir / "out/b.c").c_str(), 0604), 0);
        for (const char* name : {"a.c", "b.c"}) {
            ASSERT_EQ(::chmod((dir / name).c_str(), source_mode), 0);
            if (root) {
                ASSERT_EQ(::chown((dir / name).c_str(), 1234, 4321), 0);
            }
        }
        run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/Dout"}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(lstat_of(dir / "out/a.c").st_mode & 07777, ((source_mode & ~mask) | 0200) & 0777);
        EXPECT_EQ(lstat_of(dir / "out/b.c").st_mode & 07777, 0604u);

        r = run_tool({"a.c", "/Llib.ini", "/V1"}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const struct stat st = lstat_of(dir / "a.c");
        EXPECT_EQ(read_file(dir / "a.c"), replaced);
        EXPECT_EQ(st.st_mode & 07777, source_mode | 0200);
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
    }
}

// A default access list of owner read-write only, nothing for group and others,
// in the on-disk form the host reads; false where the file system has none.
bool set_private_default_acl(const std::string& dir) {
#if defined(__linux__)
    const unsigned char acl[] = {2,    0, 0, 0,                           // version 2
                                 1,    0, 6, 0, 0xff, 0xff, 0xff, 0xff,   // owner rw-
                                 4,    0, 0, 0, 0xff, 0xff, 0xff, 0xff,   // group ---
                                 0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};  // others ---
    return ::setxattr(dir.c_str(), "system.posix_acl_default", acl, sizeof acl, 0) == 0;
#else
    (void)dir;
    return false;
#endif
}

// A new output gets the source's bits within the umask with owner-write under
// any umask (one without owner-write among them) and in a directory whose default
// access list would narrow the bits a create asks for.
TEST(TemporaryFilePosix, PermissionsOfNewOutputsUnderEveryUmask) {
    const mode_t saved = process_umask();
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}, mode_t{0277}, mode_t{0707}}) {
        for (bool with_acl : {false, true}) {
            SCOPED_TRACE(testing::Message() << "umask " << mask << " acl " << with_acl);
            scratch_dir dir;
            make_dir(dir / "out");
            if (with_acl && !set_private_default_acl(dir / "out")) {
                continue;  // no access lists here: the case without covers it
            }
            write_file(dir / "lib.ini", library_text);
            const mode_t modes[] = {0644, 0600, 0755, 0444, 0666};
            for (std::size_t i = 0; i < 5; ++i) {
                const std::string name = "f" + std::to_string(i) + ".c";
                write_file(dir / name, i % 2 == 0 ? with_section : "plain\n");
                ASSERT_EQ(::chmod((dir / name).c_str(), modes[i]), 0);
            }
            ::umask(mask);
            run_result r = run_tool({"*.c", "/Llib.ini", "/V1", "/Dout"}, dir.path());
            ::umask(saved);
            ASSERT_EQ(r.exit_code, 0) << r.out;
            for (std::size_t i = 0; i < 5; ++i) {
                const std::string name = "out/f" + std::to_string(i) + ".c";
                EXPECT_EQ(lstat_of(dir / name).st_mode & 07777, ((modes[i] & ~mask) | 0200) & 0777)
                    << name;
            }
        }
    }
}

// A symbolic link as source: the file it names gets the new text, the link stays.
// A source of two hard links: the name the run was given gets the new text in one
// step, the other name keeps the old text whole.
TEST(TemporaryFilePosix, LinkedSources) {
    scratch_dir dir;
    make_dir(dir / "src");
    make_dir(dir / "real");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "real/target.c", with_section);
    ASSERT_EQ(::chmod((dir / "real/target.c").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("../real/target.c", (dir / "src/link.c").c_str()), 0);
    write_file(dir / "src/hard.c", with_section);
    ASSERT_EQ(::link((dir / "src/hard.c").c_str(), (dir / "real/other.c").c_str()), 0);
    run_result r = run_tool({"src/*.c", "/Llib.ini", "/V1"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(S_ISLNK(lstat_of(dir / "src/link.c").st_mode));
    EXPECT_EQ(read_file(dir / "real/target.c"), replaced);
    EXPECT_EQ(lstat_of(dir / "real/target.c").st_mode & 0777, 0640u);
    EXPECT_EQ(read_file(dir / "src/hard.c"), replaced);
    EXPECT_EQ(read_file(dir / "real/other.c"), with_section);
    EXPECT_FALSE(file_exists(dir / ("src/" + temporary)));
    EXPECT_FALSE(file_exists(dir / ("real/" + temporary)));
}

// Host names that hold a character no DOS long name can hold are outside the DOS
// view: never listed or selected, never written, and they take no short name.
TEST(TemporaryFilePosix, NamesOutsideTheDosViewAreNeverSelected) {
    scratch_dir dir;
    make_dir(dir / "src");
    make_dir(dir / "out");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "src/b.c", with_section);
    const std::string odd[] = {"evil:b.c", "b*.c",        "b?.c",    "b\".c",   "b<.c",
                               "b>.c",     "b|.c",        "b\x01.c", "b\x1f.c", "tab\t.c",
                               "b\x7f.c",  "b\xc2\x9b.c", "b\x9b.c"};
    for (const std::string& name : odd) {
        write_file(dir / ("src/" + name), "/* TALV:x. */\nEVIL\n/* /TALV:x. */\n");
    }
    run_result r = run_tool({"src/*", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "Processing \"b.c\": completed - 1 substitution(s)\n");
    EXPECT_EQ(read_file(dir / "out/b.c"), replaced);
    for (const std::string& name : odd) {
        EXPECT_FALSE(file_exists(dir / ("out/" + name))) << name;
    }

    // Named directly, in long or short form, they are not found either.
    for (const char* spec : {"src/evil:b.c", "src/EVIL_B~1.C", "src/b~1.c"}) {
        SCOPED_TRACE(spec);
        r = run_tool({spec, "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out.find("Processing"), std::string::npos) << r.out;
    }
    r = run_tool({"src/*", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir / "src/b.c"), replaced);
    for (const std::string& name : odd) {
        EXPECT_EQ(read_file(dir / ("src/" + name)), "/* TALV:x. */\nEVIL\n/* /TALV:x. */\n")
            << name;
    }
}

// DEL and C1 are control characters too: a name holding them is never selected,
// so it never reaches a progress line or a diff header. C1 is U+0080-U+009F in a
// name that is UTF-8 and the bytes 0x80-0x9F in one that is not; UTF-8 names
// whose characters merely hold such bytes ("É" is C3 89) are processed as usual.
TEST(TemporaryFilePosix, DelAndC1NamesAreOutsideTheDosViewUtf8NamesInside) {
    scratch_dir dir;
    make_dir(dir / "src");
    write_file(dir / "lib.ini", library_text);
    const std::string control[] = {"a\x7f.c",
                                   "a\xc2\x9b"
                                   "2J.c",
                                   "a\xc2\x80.c",
                                   "a\x9b"
                                   "2J.c",
                                   "\xe9\x85.c"};
    const std::string ordinary[] = {"caf\xc3\xa9.c", "\xc3\x89t\xc3\xa9.c", "\xe2\x82\xac.c",
                                    "latin\xe9.c"};
    for (const std::string& name : control) {
        write_file(dir / ("src/" + name), with_section);
    }
    for (const std::string& name : ordinary) {
        write_file(dir / ("src/" + name), with_section);
    }
    auto check_no_control = [&](const std::string& text) {
        for (const std::string& name : control) {
            EXPECT_EQ(text.find(name.substr(1, name.size() - 3)), std::string::npos)
                << testing::PrintToString(text);
        }
    };

    run_result r = run_tool({"src/*.c", "/Llib.ini", "/V1", "/C"}, dir.path());
    EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
    check_no_control(r.out + r.err);
    for (const std::string& name : ordinary) {
        EXPECT_NE(r.out.find("src/" + name), std::string::npos) << name;
    }

    r = run_tool({"src/*.c", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    check_no_control(r.out + r.err);
    for (const std::string& name : ordinary) {
        EXPECT_NE(r.out.find(completed(name)), std::string::npos) << name;
        EXPECT_EQ(read_file(dir / ("src/" + name)), replaced) << name;
    }
    for (const std::string& name : control) {
        EXPECT_EQ(read_file(dir / ("src/" + name)), with_section) << testing::PrintToString(name);
    }
}

}  // namespace
}  // namespace talvoren::test

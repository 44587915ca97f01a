// Random trees run on one thread and on several give the same result: the same
// standard output and error, exit code, and every name, byte, permission and
// date left on disk. The trees mix plain, stale and up-to-date files with files
// that end a run (a syntax error, a line too long, an id the library lacks, a
// file that cannot be read), and the runs mix patterns, /R, /D, /U, /C, /A, /T
// and /Q. Each tree comes from a seed that a failure names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/check_rows.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

// The thread counts each tree runs with; every run is compared with the first.
// "" leaves the count to the tool.
const std::vector<std::string> thread_words = {"/J1", "/J4", ""};

// Every entry of a tree gets this last-write time; the snapshot tells which
// ones still have it afterwards.
constexpr std::time_t fixed_time = 978307200;  // 2001-01-01

struct remark_style {
    const char* extension;
    const char* begin;
    const char* end;
};
const remark_style styles[] = {
    {".c", "/*", " */"}, {".h", "/*", " */"}, {".cpp", "//", ""},
    {".txt", "#", ""},   {".bat", "rem", ""}, {".html", "<!--", " -->"},
};
const char* const line_ends[] = {"\n", "\r\n", "\r"};
constexpr int library_ids = 6;

std::string library_line(int id, int n) {
    return "line " + std::to_string(n) + " of sec" + std::to_string(id);
}
int library_lines(int id) { return 1 + id % 3; }

// Sections sec0 .. sec5 in versions 1 and 2; the runs take version 2.
std::string library_text() {
    std::string text = "; the library of the differential runs\n";
    for (int id = 0; id < library_ids; ++id) {
        text += "[sec" + std::to_string(id) + ":1]\nold version\n";
        text += "[sec" + std::to_string(id) + ":2]\n";
        for (int n = 0; n < library_lines(id); ++n) {
            text += library_line(id, n) + "\n";
        }
    }
    return text;
}

// A generator whose draws are the same on every host and library.
class draws {
public:
    explicit draws(std::uint32_t seed) : rng_(seed) {}
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t n>
    const T& pick(const T (&items)[n]) {
        return items[below(static_cast<int>(n))];
    }

private:
    std::mt19937 rng_;
};

// A stray file is a stale one that also holds "TALV:" outside a tag, which /C
// and /A warn of.
enum class kind { plain, stale, current, stray, syntax_error, long_line, missing_id, unreadable };

// A file's text in `style` with line ends `eol`; a file of a faulty kind holds
// its fault in one place among good sections.
std::string file_text(draws& d, const remark_style& style, const char* eol, kind k) {
    std::string text;
    auto line = [&](const std::string& l) { text += l + eol; };
    auto tag = [&](const std::string& t) { line(style.begin + (" " + t) + style.end); };
    auto ordinary = [&](int count) {
        for (int i = 0; i < count; ++i) {
            line("int value" + std::to_string(d.below(1000)) + " = " + std::to_string(i) + ";");
        }
    };
    const int sections = k == kind::plain ? 0 : 1 + d.below(3);
    const int faulty = d.below(sections + 1);  // the section (or the end) the fault is at
    ordinary(d.below(4));
    if (k == kind::stray) {
        line("see TALV:sec1 in the notes");
    }
    for (int s = 0; s < sections; ++s) {
        const int id = d.below(library_ids);
        const std::string name =
            k == kind::missing_id && s == faulty ? "nosuch" : "sec" + std::to_string(id);
        tag("TALV:" + name + ".");
        if (k == kind::current) {
            for (int n = 0; n < library_lines(id); ++n) {
                line(library_line(id, n));
            }
        } else {
            for (int n = d.below(3); n > 0; --n) {
                line("old body " + std::to_string(n));
            }
        }
        // The syntax error: a section never closed, followed by another one or
        // by the end of the file.
        if (!(k == kind::syntax_error && s == faulty)) {
            tag("/TALV:" + name + ".");
        }
        if (k == kind::long_line && s == faulty) {
            line(std::string(1100, 'x'));
        }
        ordinary(d.below(3));
    }
    if (k == kind::long_line && faulty == sections) {
        line(std::string(1030, 'y'));
    }
    if (k == kind::syntax_error && faulty == sections) {
        tag("TALV:sec0.");
    }
    if (k == kind::missing_id && faulty == sections) {
        tag("TALV:nosuch.");
        tag("/TALV:nosuch.");
    }
    return text;
}

// Where the runs write: in place, into a destination, or a check of either.
enum class road { in_place, destination, check };

struct tree_case {
    file_tree files;  // besides lib.ini
    std::vector<std::string> unreadable;
    std::vector<std::string> args;  // without the thread count
};

const char* const directories[] = {"src/", "src/a/", "src/a/deep/", "src/b/", "src/Mixed Dir/"};
// The first pattern of a run selects many files; a pattern that selects none
// ends the run before any file is opened.
const char* const first_patterns[] = {"src/*", "src/*.*", "src/*.?*", "src/*.c"};
const char* const patterns[] = {"src/*.c",   "src/*.h", "src/*",     "src/a/*",
                                "src/*.txt", "src/f1*", "src/b/*.*", "src/LONG*.CPP"};

tree_case random_tree(std::uint32_t seed, road r, bool root) {
    draws d(seed);
    tree_case t;
    for (const char* dir : directories) {
        t.files[dir] = "";
    }
    // Most trees are small; one in four has up to a few hundred files.
    const int count = d.chance(25) ? 60 + d.below(240) : 3 + d.below(50);
    // Some trees hold no file that ends a run, so that whole runs are compared too.
    const int faults = d.chance(35) ? 0 : 1 + d.below(2);
    std::set<int> faulty;
    while (static_cast<int>(faulty.size()) < std::min(faults, count)) {
        faulty.insert(d.below(count));
    }
    std::vector<std::string> current;
    std::uint32_t faulty_seen = 0;
    // Files -1 .. -6 stand in src itself, one in each style, so that every
    // pattern selects something.
    const int first = -static_cast<int>(std::size(styles));
    for (int i = first; i < count; ++i) {
        const bool bad_one = faulty.count(i) != 0;
        // The first faulty file is a .c file in src, which every run selects.
        const bool selected = i < 0 || (bad_one && i == *faulty.begin());
        const remark_style& style = i < 0      ? styles[i - first]
                                    : selected ? styles[0]
                                               : d.pick(styles);
        std::string name;
        if (i < 0) {
            name = std::string(style.extension) == ".cpp" ? "LONG first" : "f1 first";
        } else if (d.chance(25)) {
            name = "Long name " + std::to_string(i);
        } else if (d.chance(33)) {
            name = "LONG" + std::to_string(i);
        } else {
            name = "f" + std::to_string(i);
        }
        const char* dir = selected ? "src/" : d.pick(directories);
        const std::string path = dir + name + style.extension;
        kind k = kind::plain;
        if (bad_one) {
            // The kinds take turns, so that every kind is met in a few trees.
            const kind bad[] = {kind::syntax_error, kind::long_line, kind::missing_id,
                                kind::unreadable};
            k = bad[(seed + faulty_seen++) % 4];
            // Root reads every file: such a file is a plain stale one there.
            if (k == kind::unreadable && root) {
                k = kind::stale;
            }
        } else {
            const kind good[] = {kind::plain, kind::stale, kind::stale, kind::current, kind::stray};
            k = d.pick(good);
        }
        t.files[path] =
            file_text(d, style, d.pick(line_ends), k == kind::unreadable ? kind::stale : k);
        if (k == kind::unreadable) {
            t.unreadable.push_back(path);
        }
        if (k == kind::current) {
            current.push_back(path);
        }
    }

    t.args.push_back(d.pick(first_patterns));
    for (int more = d.below(3); more > 0; --more) {
        t.args.push_back(d.pick(patterns));
    }
    t.args.push_back("/Llib.ini");
    t.args.push_back("/V2");
    const bool recursive = d.chance(50);
    if (recursive) {
        t.args.push_back("/R");
    }
    if (r == road::destination || (r == road::check && d.chance(50))) {
        t.files["out/"] = "";
        // Some outputs are there already: up-to-date copies and stale ones.
        for (const std::string& path : current) {
            if (d.chance(50)) {
                t.files["out/" + path.substr(4)] = t.files[path];
            }
        }
        if (d.chance(30)) {
            t.files["out/f1.c"] = "stale output\n";
        }
        // Now and then the destination is one of the source directories.
        t.args.push_back(d.chance(15) ? "/Dsrc/b" : "/Dout");
    }
    if (r == road::check) {
        t.args.push_back("/C");
    }
    if (d.chance(35)) {
        t.args.push_back("/U");
    }
    if (d.chance(35)) {
        t.args.push_back("/Q");
    }
    // /A takes the comment style from /T, which knows none for .txt files.
    if (d.chance(20)) {
        t.args.push_back("/Asec" + std::to_string(d.below(library_ids)));
        t.args.push_back("/T");
        t.args.push_back("/I*.txt");
    } else if (d.chance(15)) {
        t.args.push_back("/T");
    }
    return t;
}

void make_tree(const std::string& root, const tree_case& t) {
    write_tree(root, t.files);
    write_file(root + "/lib.ini", library_text());
    const timespec times[2] = {{fixed_time, 0}, {fixed_time, 0}};
    for (const auto& [path, bytes] : t.files) {
        EXPECT_EQ(::utimensat(AT_FDCWD, (root + "/" + path).c_str(), times, 0), 0) << path;
    }
    for (const std::string& path : t.unreadable) {
        EXPECT_EQ(::chmod((root + "/" + path).c_str(), 0), 0) << path;
    }
}

// Every entry below `root`: directories as "dir", files as their permission
// bits, whether they still have fixed_time, and their bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) {
            entries[relative] = "(gone)";
        } else if (S_ISDIR(st.st_mode)) {
            entries[relative] = "dir";
        } else {
            std::string& e = entries[relative];
            e = "mode " + std::to_string(st.st_mode & 07777);
            e += st.st_mtim.tv_sec == fixed_time ? " dated as made" : " dated anew";
            e += S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR) != 0 ? "\n" + read_file(it->path())
                                                                    : " (not read)";
        }
    }
    EXPECT_FALSE(ec) << root << ": " << ec.message();
    return entries;
}

// The first entry in which two snapshots differ, for the failure message.
std::string first_difference(const std::map<std::string, std::string>& a,
                             const std::map<std::string, std::string>& b) {
    for (const auto& [path, e] : a) {
        auto it = b.find(path);
        if (it == b.end()) {
            return path + " only after the first run";
        }
        if (it->second != e) {
            return path + ":\n" + e + "\n---- against ----\n" + it->second;
        }
    }
    for (const auto& [path, e] : b) {
        if (a.count(path) == 0) {
            return path + " only after this run";
        }
    }
    return "";
}

std::string replaced_all(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        line += (line.empty() ? "" : " ") + ("'" + a + "'");
    }
    return line;
}

// The seeds of the trees whose first run ended with each exit code.
using ends = std::map<int, std::vector<std::uint32_t>>;

// Runs `trees` random trees of the road through every thread count.
ends run_trees(road r, std::uint32_t first_seed, int trees) {
    const bool root = ::geteuid() == 0;
    ends codes;
    for (std::uint32_t seed = first_seed; seed < first_seed + static_cast<std::uint32_t>(trees);
         ++seed) {
        const tree_case t = random_tree(seed, r, root);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + joined(t.args));
        scratch_dir dir;
        run_result first;
        std::map<std::string, std::string> first_tree;
        for (std::size_t i = 0; i < thread_words.size(); ++i) {
            SCOPED_TRACE("with '" + thread_words[i] + "'");
            const std::string place = dir / ("run" + std::to_string(i));
            make_tree(place, t);
            std::vector<std::string> args = t.args;
            if (!thread_words[i].empty()) {
                args.push_back(thread_words[i]);
            }
            run_result run = run_tool(args, place);
            run.out = replaced_all(run.out, place, "ROOT");
            run.err = replaced_all(run.err, place, "ROOT");
            std::map<std::string, std::string> tree = snapshot(place);
            if (i == 0) {
                codes[run.exit_code].push_back(seed);
                first = run;
                first_tree = std::move(tree);
                continue;
            }
            EXPECT_EQ(run.exit_code, first.exit_code) << run.out << run.err;
            EXPECT_EQ(run.out, first.out);
            EXPECT_EQ(run.err, first.err);
            EXPECT_EQ(first_difference(first_tree, tree), "");
        }
    }
    return codes;
}

// The trees reach the ends that matter: whole runs and each kind of error.
void expect_every_end(const ends& codes, std::initializer_list<int> wanted) {
    std::string seen;
    for (const auto& [code, seeds] : codes) {
        seen += " " + std::to_string(code) + " (" + std::to_string(seeds.size()) + " trees)";
    }
    for (int code : wanted) {
        EXPECT_EQ(codes.count(code), 1u) << "no tree ended with code " << code << "; seen:" << seen;
    }
}

TEST(ParallelDifferentialPosix, InPlace) {
    const ends codes = run_trees(road::in_place, 1000, 16);
    expect_every_end(codes, {0, 3, 4});
    if (::geteuid() != 0) {
        expect_every_end(codes, {2});
    }
}

TEST(ParallelDifferentialPosix, IntoADestination) {
    const ends codes = run_trees(road::destination, 2000, 16);
    expect_every_end(codes, {0, 3, 4});
}

TEST(ParallelDifferentialPosix, Checks) {
    const ends codes = run_trees(road::check, 3000, 16);
    expect_every_end(codes, {6, 3, 4});
}

}  // namespace
}  // namespace talvoren::test

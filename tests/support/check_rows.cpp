/*
 * Writes file trees to disk, reads them back as maps and uses such maps to compare a /C run with a
 * plain run of the same arguments. expect_check_matches_run ties the helpers together: it builds
 * two equal trees, takes a snapshot, runs the tool in both and then judges either the error lines
 * or the diff. The snapshot has to come before the runs, because both later comparisons are made
 * against it.
 */
#include "support/check_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

namespace talvoren::test {

const char check_rows_library[] = "[x:1]\nL1\nL2\n";

// The parent directory is made before its file, so "a/b/F.C" first makes root/a/b; files sharing a
// directory ask for it again. The link and FIFO values of read_tree get no special treatment here
// and would be written as plain bytes.
void write_tree(const std::string& root, const file_tree& files) {
    make_dir(root);
    for (const auto& [path, bytes] : files) {
        if (!path.empty() && path.back() == '/') {
            make_dir(root + "/" + path);
            continue;
        }
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            make_dir(root + "/" + path.substr(0, slash));
        }
        write_file(root + "/" + path, bytes);
    }
}

// Directories get entries of their own, so an empty one that appears or vanishes makes two trees
// unequal.
file_tree read_tree(const std::string& root) {
    namespace fs = std::filesystem;
    file_tree tree;
    std::error_code ec;
    const fs::path base = fs::u8path(root);
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(base).generic_u8string();
        // The status is that of the entry itself, so a link to a directory is recorded by its
        // target and not as a directory.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree[relative] = "-> " + fs::read_symlink(it->path()).generic_u8string();
        } else if (fs::is_directory(status)) {
            tree[relative + "/"] = "";
        } else if (fs::is_regular_file(status)) {
            tree[relative] = read_file(it->path().u8string());
        } else {
            // Only the kind is noted; opening a FIFO without a writer to read it would block the
            // test.
            tree[relative] = "|";
        }
    }
    // An error ends the loop early, and without this a partly read tree would pass for a whole
    // one.
    EXPECT_FALSE(ec) << root << ": " << ec.message();
    return tree;
}

// Both "+++ " and "diff --git " lines add a name, so a block with both would list its file twice.
std::vector<std::string> diff_header_paths(const std::string& out) {
    std::vector<std::string> paths;
    std::istringstream in(out);
    // A name as the header writes it: in C quotes (only \" \\ \t \n and octal
    // escapes are used), or ended by a tab or the line's end.
    auto unquote = [](const std::string& text, std::size_t& at) {
        std::string name;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] != '\\' || at + 1 >= text.size()) {
                    name += text[at];
                    continue;
                }
                const char c = text[++at];
                if (c == 't') {
                    name += '\t';
                } else if (c == 'n') {
                    name += '\n';
                } else if (c >= '0' && c <= '7' && at + 2 < text.size()) {
                    // Three octal digits make one byte: \303 gives 3 * 64 + 0 * 8 + 3 = 195. The
                    // two extra digits are skipped here and the third step is the loop's own.
                    name += static_cast<char>((c - '0') * 64 + (text[at + 1] - '0') * 8 +
                                              (text[at + 2] - '0'));
                    at += 2;
                } else {
                    name += c;
                }
            }
            // Leaves the position behind the closing quote, where the caller goes on.
            ++at;
            return name;
        }
        // Unquoted: up to the tab behind a name with a blank, or the line's end.
        const std::size_t end = text.find('\t', at);
        name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end;
        return name;
    };
    for (std::string line; std::getline(in, line);) {
        std::size_t at = 0;
        if (line.rfind("+++ ", 0) == 0) {
            at = 4;
        } else if (line.rfind("diff --git ", 0) == 0) {
            // The second name: behind the first one's end.
            at = 11;
            if (line[at] == '"') {
                // Called only to move the position past the first name; the step after it skips
                // the blank between the names.
                unquote(line, at);
                ++at;
            } else {
                at = line.find(" b/", at) + 1;
            }
        } else {
            continue;
        }
        std::string name = unquote(line, at);
        if (name.rfind("b/", 0) == 0) {
            name.erase(0, 2);
        }
        paths.push_back(name);
    }
    return paths;
}

namespace {

// One final newline is dropped first, so "a\nb\n" gives "b" and not an empty line.
std::string last_line(const std::string& text) {
    std::string body = text;
    if (!body.empty() && body.back() == '\n') {
        body.pop_back();
    }
    return body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

void expect_check_matches_run(const check_row& row) {
    SCOPED_TRACE(row.what);
    scratch_dir scratch;
    // The setup comes last so that it can change what was just written. The same function later
    // builds the copies the diff is applied to, so it must give the same tree for every root.
    auto make = [&](const std::string& root) {
        write_tree(root, row.files);
        write_file(root + "/lib.ini", check_rows_library);
        if (row.setup) {
            row.setup(root);
        }
    };
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    make(checked);
    make(ran);
    const std::vector<std::string>& args = row.args;
    // Stands for the starting state of both trees, since make built them alike.
    const file_tree before = read_tree(checked);

    std::vector<std::string> check_args = args;
    check_args.push_back("/C");
    const run_result check = run_tool(check_args, checked);
    const run_result run = run_tool(args, ran);
    EXPECT_EQ(read_tree(checked), before) << "the check changed the tree";
    // Stops here on a wrong code, because the code decides which of the two comparisons below
    // makes sense.
    ASSERT_EQ(run.exit_code, row.code) << run.out;
    const file_tree after = read_tree(ran);

    if (run.exit_code != 0) {
        EXPECT_EQ(last_line(run.out).rfind(row.message, 0), 0u) << run.out;
        // The same end at the same file; a check says it on standard error, where
        // its progress lines go.
        EXPECT_EQ(check.exit_code, run.exit_code) << check.err;
        EXPECT_EQ(last_line(check.err), last_line(run.out)) << check.err;
        EXPECT_EQ(count_of(check.err, "Processing \""), count_of(run.out, "Processing \""))
            << check.err << "----\n"
            << run.out;
        return;
    }
    // A check that finds nothing to change ends with 0, one that finds differences with 6.
    EXPECT_EQ(check.exit_code, after == before ? 0 : 6) << check.out;
    // The headers name exactly the files the run wrote differently, as the host
    // lists them.
    std::set<std::string> changed;
    for (const auto& [path, bytes] : after) {
        const auto old = before.find(path);
        // New entries count as well as altered ones. A new directory would be included under its
        // name with a slash.
        if (old == before.end() || old->second != bytes) {
            changed.insert(path);
        }
    }
    // The loop above sees only what is left after the run, so removed entries need their own pass.
    for (const auto& entry : before) {
        EXPECT_TRUE(after.count(entry.first) != 0) << "the run removed " << entry.first;
    }
    const std::vector<std::string> named = diff_header_paths(check.out);
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), changed) << check.out;
    // The set hides repeated names; comparing the counts brings them out.
    EXPECT_EQ(named.size(), changed.size()) << "a file named twice\n" << check.out;
    expect_diff_gives(check.out, make, after, scratch);
}

}  // namespace talvoren::test

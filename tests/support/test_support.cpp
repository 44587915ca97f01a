/*
 * Helpers that are the same on every host: files read and written as plain bytes, text put into a
 * form that can be compared, and an expected error caught. Problems are reported as non-fatal test
 * failures, so the calling test runs on after them.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fatal.h"
#include "fs/host.h"

namespace talvoren::test {

void write_file(const std::string& host_path, const std::string& bytes) {
    // Binary mode keeps line ends as given, where Windows would otherwise turn "\n" into "\r\n".
    std::ofstream out(std::filesystem::u8path(host_path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << host_path;
}

// A file that cannot be opened gives an empty string and no test failure.
std::string read_file(const std::string& host_path) {
    std::ifstream in(std::filesystem::u8path(host_path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void make_dir(const std::string& host_path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(host_path), ec);
    if (ec)
        ADD_FAILURE() << "cannot create " << host_path;
}

std::string short_name_of(const std::string& host_path) {
    std::string out;
    EXPECT_EQ(fs().get_short_path(dos_path(host_path), out), 0) << host_path;
    // Without a backslash rfind gives npos, and npos + 1 is 0, so the whole text is returned.
    return out.substr(out.rfind('\\') + 1);
}

std::string sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += line;
    return joined;
}

// {"a/b.txt", "/Lx/y"} becomes `a\b.txt /Lx\y`: the first word is converted from its start, the
// second only after its two option characters. A first argument "/tmp/x" counts as a pattern and
// becomes `\tmp\x`.
std::string command_tail_of(const std::vector<std::string>& args) {
    std::string tail;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        const char letter = arg.size() >= 2 && arg[0] == '/' ? arg[1] : '\0';
        const bool project = letter == 'P' || letter == 'p';
        const bool path_option =
            project || letter == 'L' || letter == 'l' || letter == 'D' || letter == 'd';
        // Every word that is not an option is a file pattern; so is the first,
        // unless it names a project file.
        const bool pattern = (i == 0 && !project) || arg.empty() || arg[0] != '/';
        for (std::size_t k = pattern ? 0 : 2; (pattern || path_option) && k < arg.size(); ++k) {
            if (arg[k] == '/')
                arg[k] = '\\';
        }
        if (i > 0)
            tail += ' ';
        const bool quote = (arg.empty() || arg.find(' ') != std::string::npos) &&
                           arg.find('"') == std::string::npos;
        tail += quote ? "\"" + arg + "\"" : arg;
    }
    return tail;
}

// Only thrown_error is caught; an exception of another type passes on to the caller.
thrown_error expect_thrown_error(const std::function<void()>& body) {
    try {
        body();
    } catch (const thrown_error& e) {
        return e;
    }
    ADD_FAILURE() << "expected the run to end in an error";
    return thrown_error{-1, ""};
}

std::string completed(const std::string& name, int count) {
    return "Processing \"" + name + "\": completed - " + std::to_string(count) +
           " substitution(s)\n";
}

}  // namespace talvoren::test

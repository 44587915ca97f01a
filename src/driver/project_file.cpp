#include "driver/project_file.h"

#include <utility>

#include "base/fatal.h"
#include "base/run_error.h"
#include "base/text.h"
#include "driver/command_tail.h"
#include "fs/dos/path_split.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "fs/owned_handle.h"

namespace talvoren {

namespace {

bool is_project_word(const std::string& word) {
    return word.size() >= 2 && word[0] == '/' && (word[1] == 'P' || word[1] == 'p');
}

bool is_option(const std::string& word) { return !word.empty() && word[0] == '/'; }

// The value of a /P word: the path, its enclosing quotes removed.
std::string project_path(const std::string& word) {
    std::string value = word.substr(2);
    return strip_quotes(value);
}

// The whole file, or false when it cannot be opened or read.
bool read_whole_file(file_services& files, const std::string& path, std::string& text) {
    const int flags = open_read | share_deny_write;
    const owned_handle held(files, files.lfn_on_drive(path) ? files.lfn_open(path, flags, 0)
                                                            : files.open(path, flags, permit_read));
    if (!held.open()) {
        return false;
    }
    text.clear();
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const long got = files.read(held.get(), buffer, sizeof buffer);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return ok;
}

// The words of the project file `path`; a /P word among them is a fault.
status words_of_file(file_services& files, const std::string& path,
                     std::vector<std::string>& words) {
    if (lfn_path_kind(files, path) != 1) {
        return make_error(exit_bad_parameters, "project file \"%s\" not found", path.c_str());
    }
    std::string text;
    if (!read_whole_file(files, path, text)) {
        return make_error(exit_bad_parameters, "could not read project file \"%s\"", path.c_str());
    }
    words = project_file_words(text);
    for (const std::string& word : words) {
        if (is_project_word(word)) {
            return make_error(exit_bad_parameters,
                              "project file \"%s\" names another project file (%s)", path.c_str(),
                              word.c_str());
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> project_file_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        at = 3;
    }
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') {
            ++at;
        }
        if (at < text.size() && text[at] == '\n') {
            ++at;  // LF, or the LF of CR LF
        }
        const char* first = skip_blanks(line.c_str());
        if (*first == '#') {
            continue;
        }
        std::vector<std::string> split = split_command_tail(line);
        for (std::size_t i = 1; i < split.size(); ++i) {
            words.push_back(std::move(split[i]));
        }
    }
    return words;
}

status expand_project_files(file_services& files, const std::vector<std::string>& words,
                            std::vector<std::string>& expanded) {
    expanded.clear();
    expanded.reserve(words.size());
    bool first_from_file = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i == 0 || !is_project_word(word)) {
            expanded.push_back(word);
            continue;
        }
        const std::string path = project_path(word);
        // Word 1 may be the file pattern of a file at a root ("/Proj/*.c" on
        // POSIX): a file that exists there keeps the meaning the word always had;
        // otherwise it names a project file when it names an existing file, or a
        // file of the current directory (then a missing one is reported).
        const bool root_file = i == 1 && host_path_separator() == '/' &&
                               lfn_path_kind(files, host_argument_word(word, true)) == 1;
        if (root_file || (i == 1 && path.find_first_of("\\/*?") != std::string::npos &&
                          lfn_path_kind(files, path) != 1)) {
            // Not a project file: the file pattern it always was, in the form the
            // host gives a pattern.
            std::string pattern = word;
            if (host_path_separator() == '/') {
                pattern = host_argument_word(std::move(pattern), true);
            }
            expanded.push_back(std::move(pattern));
            continue;
        }
        std::vector<std::string> from_file;
        if (status error = words_of_file(files, path, from_file)) {
            return error;
        }
        if (i == 1 && !from_file.empty()) {
            first_from_file = true;
        }
        for (std::string& read : from_file) {
            // An option keeps its slash; a pattern is any word that is not one.
            const bool pattern = !is_option(read);
            expanded.push_back(host_argument_word(std::move(read), pattern));
        }
    }
    if (first_from_file && expanded.size() > 1 && is_option(expanded[1])) {
        for (std::size_t i = 2; i < expanded.size(); ++i) {
            if (!is_option(expanded[i])) {
                std::string pattern = std::move(expanded[i]);
                expanded.erase(expanded.begin() + static_cast<std::ptrdiff_t>(i));
                expanded.insert(expanded.begin() + 1, std::move(pattern));
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace talvoren

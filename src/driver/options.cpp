#include "driver/options.h"

#include <algorithm>
#include <utility>

#include "base/ascii_case.h"
#include "base/fatal.h"
#include "base/run_error.h"
#include "base/text.h"
#include "fs/dos/path_split.h"
#include "fs/file_services.h"
#include "fs/host.h"

namespace talvoren {

namespace {

int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// Reads up to `max_digits` digits of `base` from `pos`; a number above 255 gives
// its last digit back. Returns the number and advances `pos` past the digits used.
int read_number(const std::string& text, std::size_t& pos, int base, int max_digits) {
    int value = 0;
    int previous = 0;
    int taken = 0;
    while (taken < max_digits && pos < text.size()) {
        int digit = digit_value(text[pos], base);
        if (digit < 0)
            break;
        previous = value;
        value = value * base + digit;
        ++pos;
        ++taken;
    }
    if (value > 255) {
        value = previous;
        --pos;
    }
    return value;
}

char single_letter_escape(char c, bool& known) {
    known = true;
    switch (c) {
        case 'a':
        case 'A':
            return 7;
        case 'b':
        case 'B':
            return 8;
        case 'f':
        case 'F':
            return 12;
        case 'n':
        case 'N':
            return 10;
        case 'r':
        case 'R':
            return 13;
        case 't':
        case 'T':
            return 9;
        case 'v':
        case 'V':
            return 11;
        case '\\':
            return '\\';
        case '?':
            return '?';
        case '\'':
            return '\'';
        case '"':
            return '"';
        default:
            known = false;
            return 0;
    }
}

// /D and /L name things on disk: the words are kept, in order, for
// resolve_options to check. Only the first /D counts.
void read_path_option(char letter, std::string value, parsed_options& parsed) {
    strip_quotes(value);
    if (letter == 'D') {
        if (parsed.options.has_destination)
            return;
        parsed.options.has_destination = true;
        value = ascii_upper(std::move(value));
    }
    if (letter == 'L') {
        parsed.options.library_path = value;
    }
    parsed.paths.push_back(path_word{letter, std::move(value)});
}

void read_delimiters(const std::string& value, run_options& options) {
    if (value.empty())
        return;
    std::size_t pos = 0;
    options.header_prefix = parse_escape(value, pos);
    // The value's end counts as a second character: a one-character value gives a
    // suffix of character 0.
    options.header_suffix = pos < value.size() ? parse_escape(value, pos) : '\0';
}

// An ignore pattern is matched against one name: an empty one, or one with a
// path in it, could never match and would skip nothing.
status read_ignore_pattern(std::string value, run_options& options) {
    strip_quotes(value);
    if (value.empty() || value.find_first_of("\\/:") != std::string::npos) {
        return make_error(exit_bad_parameters, "invalid ignore pattern (%s)", value.c_str());
    }
    options.ignore_patterns.push_back(std::move(value));
    return std::nullopt;
}

// An id to add where it is missing: it must read back as the id of its tags, so
// it holds no full stop (which ends an id) and no blank or control character.
status read_added_id(std::string value, run_options& options) {
    strip_quotes(value);
    bool usable = !value.empty();
    for (const char c : value) {
        if (c == '.' || static_cast<unsigned char>(c) <= ' ' || c == 127) {
            usable = false;
        }
    }
    if (!usable) {
        return make_error(exit_bad_parameters, "invalid section id to add (%s)", value.c_str());
    }
    for (const std::string& given : options.added_ids) {
        if (equal_ignoring_ascii_case(given, value)) {
            return std::nullopt;  // the library lookup ignores letter case: one section serves both
        }
    }
    options.added_ids.push_back(std::move(value));
    return std::nullopt;
}

// A thread count: decimal digits only, 1 to max_threads.
status read_threads(std::string value, run_options& options) {
    strip_quotes(value);
    int count = 0;
    bool usable = !value.empty();
    for (const char c : value) {
        if (c < '0' || c > '9') {
            usable = false;
            break;
        }
        // Kept just above the limit, so that no count of digits can overflow it.
        count = std::min(count * 10 + (c - '0'), max_threads + 1);
    }
    if (!usable || count < 1 || count > max_threads) {
        return make_error(exit_bad_parameters, "invalid thread count (%s)", value.c_str());
    }
    options.threads = count;
    return std::nullopt;
}

}  // namespace

int default_threads() {
    const int cores = host_processor_count();
    return cores < 8 ? cores : 8;
}

bool asks_for_check(const std::vector<std::string>& words) {
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 1 && word[0] == '/' && ascii_upper(word[1]) == 'C') {
            return true;
        }
    }
    return false;
}

char parse_escape(const std::string& text, std::size_t& pos) {
    if (pos >= text.size()) {
        ++pos;
        return '\0';
    }
    char c = text[pos];
    if (c != '\\' || pos + 1 >= text.size()) {
        // A lone trailing backslash stands for itself.
        ++pos;
        return c;
    }
    char next = text[pos + 1];
    bool known = false;
    char letter = single_letter_escape(next, known);
    if (known) {
        pos += 2;
        return letter;
    }
    if (next == 'd' || next == 'D') {
        pos += 2;
        return static_cast<char>(read_number(text, pos, 10, 3));
    }
    if (next == 'x' || next == 'X') {
        pos += 2;
        return static_cast<char>(read_number(text, pos, 16, 2));
    }
    if (next >= '0' && next <= '7') {
        pos += 1;
        return static_cast<char>(read_number(text, pos, 8, 3));
    }
    // An escape the table does not know: the backslash stands for itself and the
    // next character is read as an ordinary one.
    ++pos;
    return c;
}

std::string decode_option_value(const std::string& value) {
    std::string decoded;
    decoded.reserve(value.size());
    std::size_t pos = 0;
    while (pos < value.size()) {
        char c = parse_escape(value, pos);
        if (c == '\0')
            break;  // a decoded NUL ends the text for every reader
        decoded += c;
    }
    return decoded;
}

std::string normalize_destination(const std::string& value, int current_drive) {
    std::string destination;
    if (value.find(':') == std::string::npos) {
        destination += static_cast<char>('A' + current_drive);
        destination += ':';
    }
    if (value.empty()) {
        return destination;
    }
    destination += value;
    if (destination.back() != '\\') {
        destination += '\\';
    }
    return destination;
}

namespace {

// A destination relative to its drive's current directory ("C:OUT\") is made to
// start at the root once, so that the outputs' paths do not ask for the current
// directory again for every file. It names the same directory.
void anchor_destination(file_services& files, run_options& options) {
    std::string& destination = options.destination;
    if (!options.has_destination || destination.size() < 2 || destination[1] != ':' ||
        (destination.size() > 2 && destination[2] == '\\')) {
        return;
    }
    // The /D value was upper-cased when it was read.
    const char letter = destination[0];
    if (letter < 'A' || letter > 'Z') {
        return;
    }
    std::string current;
    if (files.current_directory(letter - 'A' + 1, current) != 0) {
        return;
    }
    std::string anchored = destination.substr(0, 2) + "\\" + current;
    if (!current.empty())
        anchored += '\\';
    destination = anchored + destination.substr(2);
}

// Reads the option words into `parsed` up to the first fault, which is returned.
status read_option_words(const std::vector<std::string>& words, parsed_options& parsed) {
    run_options& options = parsed.options;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word[0] != '/') {
            continue;
        }
        const char letter = ascii_upper(word.size() > 1 ? word[1] : '\0');
        std::string value = word.size() > 2 ? word.substr(2) : std::string();
        switch (letter) {
            case 'D':
            case 'L':
                read_path_option(letter, std::move(value), parsed);
                break;
            case 'B':
                options.begin_remark = decode_option_value(strip_quotes(value));
                break;
            case 'E':
                options.end_remark = decode_option_value(strip_quotes(value));
                break;
            case 'V':
                options.version = decode_option_value(strip_quotes(value));
                break;
            case 'S':
                read_delimiters(value, options);
                break;
            case 'X':
                options.no_lfn_matching = true;
                break;
            // Like /X, the switches below ignore anything after their letter.
            case 'C':
                options.check = true;
                break;
            case 'U':
                options.write_changed_only = true;
                break;
            case 'Q':
                options.quiet = true;
                break;
            case 'R':
                options.recurse = true;
                break;
            case 'F':
                options.flush = true;
                break;
            case 'I':
                if (status error = read_ignore_pattern(value, options))
                    return error;
                break;
            case 'G':
                options.git_ignore = true;
                break;
            case 'T':
                options.by_language = true;
                break;
            case 'A':
                if (status error = read_added_id(value, options))
                    return error;
                break;
            case 'J':
                if (status error = read_threads(value, options))
                    return error;
                break;
            default:
                return make_error(exit_bad_parameters, "unknown option: %s", word.c_str());
        }
    }
    if (!options.version) {
        return make_error(exit_bad_parameters, "version not specified");
    }
    if (!options.library_path) {
        return make_error(exit_bad_parameters, "library file not specified");
    }
    // A section is added only in a style known for the file, never a guessed one.
    if (!options.added_ids.empty() && !options.by_language && !options.begin_remark) {
        return make_error(exit_bad_parameters, "/A needs the comment style: give /T or /B");
    }
    return std::nullopt;
}

}  // namespace

parsed_options parse_options(const std::vector<std::string>& words) {
    parsed_options parsed;
    parsed.options.threads = default_threads();
    parsed.error = read_option_words(words, parsed);
    return parsed;
}

status resolve_options(const parsed_options& parsed, file_services& files, run_options& options) {
    options = parsed.options;
    // The words were read up to their first fault: every path kept stood
    // before it, and its fault comes first.
    for (const path_word& path : parsed.paths) {
        if (path.letter == 'D') {
            if (lfn_dir_kind(files, path.value) != 1) {
                return make_error(exit_bad_parameters, "invalid destination directory (%s)",
                                  path.value.c_str());
            }
            options.destination = normalize_destination(path.value, files.current_drive());
        } else {
            if (lfn_path_kind(files, path.value) != 1) {
                return make_error(exit_bad_parameters, "library file \"%s\" not found",
                                  path.value.c_str());
            }
        }
    }
    if (parsed.error) {
        return parsed.error;
    }
    anchor_destination(files, options);
    return std::nullopt;
}

}  // namespace talvoren

// git's ignore rules as pure text matching: the patterns of one ignore file, the
// glob matcher they use, and the verdict of a stack of such files for one path.
// Paths are relative to the repository's top directory, '/' between long names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talvoren {

struct ignore_pattern {
    std::string text;         // without a leading "!" and a trailing "/"
    bool negative = false;    // "!": a match keeps the path
    bool directory = false;   // trailing "/": matches directories only
    bool base_name = false;   // no "/" in it: matched against the last component
    std::size_t literal = 0;  // length of the leading part without * ? [ or backslash
};

// The patterns of one ignore file, in file order, and the directory they apply
// to ("" for the top, else "dir/sub/").
struct ignore_list {
    std::string base;
    std::vector<ignore_pattern> patterns;
};

// The patterns of an ignore file's text: a leading UTF-8 byte order mark is
// skipped; lines end at LF (a CR before it is dropped) and at a NUL byte; blank
// lines and lines beginning with "#" hold no pattern; trailing blanks go unless
// a backslash escapes them.
ignore_list parse_ignore_list(const std::string& text, const std::string& base);

// Whether `text` matches the glob `pattern`: * ? [...] (with ! or ^, ranges and
// [:class:]), backslash escapes; with `pathname`, * and ? do not match "/" and
// "**" between slashes matches any number of directories. `fold` ignores the
// case of ASCII letters. A pattern of more than 64 runs of stars matches nothing.
bool glob_match(const std::string& pattern, const std::string& text, bool pathname, bool fold);

enum class ignore_verdict { no_match, ignored, kept };

// The verdict of the last pattern of `list` that matches `path` (a directory
// when `is_directory`).
ignore_verdict match_ignore_list(const ignore_list& list, const std::string& path,
                                 bool is_directory, bool fold);

// Whether `path` is ignored by `lists`, given from the one that decides first
// (the deepest directory's) to the last (the repository's exclude file). Its
// parent directories are not asked: a walk does not enter an ignored one.
bool is_ignored(const std::vector<const ignore_list*>& lists, const std::string& path,
                bool is_directory, bool fold);

}  // namespace talvoren

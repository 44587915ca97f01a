// git's ignore rules as text: the glob, the reading of an ignore file's lines,
// and which pattern decides for a path. The expected answers are git's own (the
// walk's differential test asks git for them on generated trees).
#include "fs/dos/git_ignore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoren {
namespace {

struct glob_case {
    const char* pattern;
    const char* text;
    bool pathname;
    bool fold;
    bool matches;
};

TEST(GlobMatch, FollowsGitsGlob) {
    const glob_case cases[] = {
        // literals, ? and *
        {"foo", "foo", true, false, true},
        {"foo", "bar", true, false, false},
        {"", "", true, false, true},
        {"???", "foo", true, false, true},
        {"??", "foo", true, false, false},
        {"*", "foo", true, false, true},
        {"f*", "foo", true, false, true},
        {"*f", "foo", true, false, false},
        {"*foo*", "foo", true, false, true},
        {"*ob*a*r*", "foobar", true, false, true},
        {"*ab", "aaaaaaabababab", true, false, true},
        {"*X*i", "abcXdefXghi", true, false, true},
        // escapes
        {"foo\\*", "foo*", true, false, true},
        {"foo\\*bar", "foobar", true, false, false},
        {"f\\\\oo", "f\\oo", true, false, true},
        {"foo\\", "foo", true, false, false},
        // bracket expressions
        {"*[al]?", "ball", true, false, true},
        {"[ten]", "ten", true, false, false},
        {"**[!te]", "ten", true, false, true},
        {"**[!ten]", "ten", true, false, false},
        {"t[a-g]n", "ten", true, false, true},
        {"t[!a-g]n", "ten", true, false, false},
        {"t[!a-g]n", "ton", true, false, true},
        {"t[^a-g]n", "ton", true, false, true},
        {"a[]]b", "a]b", true, false, true},
        {"a[]-]b", "a-b", true, false, true},
        {"a[]-]b", "aab", true, false, false},
        {"a[]a-]b", "aab", true, false, true},
        {"[a-]", "-", true, false, true},
        {"[\\]]", "]", true, false, true},
        {"[abc", "a", true, false, false},  // unclosed: nothing matches
        {"[[:alpha:]]", "a", true, false, true},
        {"[[:digit:]]", "5", true, false, true},
        {"[[:digit:]]", "a", true, false, false},
        {"[[:punct:]]", "!", true, false, true},
        {"[[:upper:][:digit:]]", "7", true, false, true},
        {"[[:nope:]]", "a", true, false, false},  // no such class: nothing matches
        {"[[:alpha:]", "[", true, false, false},
        {"[/]", "/", true, false, false},
        // slashes and **
        {"a?b", "a/b", true, false, false},
        {"a?b", "a/b", false, false, true},
        {"foo*bar", "foo/baz/bar", true, false, false},
        {"foo*bar", "foo/baz/bar", false, false, true},
        {"foo**bar", "foo/baz/bar", true, false, false},
        {"foo/**/bar", "foo/bar", true, false, true},
        {"foo/**/bar", "foo/b/a/z/bar", true, false, true},
        {"**/foo", "foo", true, false, true},
        {"**/foo", "bar/baz/foo", true, false, true},
        {"*/foo", "bar/baz/foo", true, false, false},
        {"**/bar*", "deep/foo/bar/baz", true, false, false},
        {"**/bar/*", "deep/foo/bar/baz", true, false, true},
        {"**/bar/*", "deep/foo/bar/baz/", true, false, false},
        {"**/bar/**", "deep/foo/bar/baz/", true, false, true},
        {"foo/**", "foo/a/b", true, false, true},
        {"foo/**", "foo", true, false, false},
        {"*/*/*", "foo/bba/arr", true, false, true},
        {"*/*/*", "foo/bb/aa/rr", true, false, false},
        {"**/**/**", "foo/bb/aa/rr", true, false, true},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*",
         "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true, false, true},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*",
         "-adobe-courier-bold-o-normal--12-120-75-75-/-70-iso8859-1", true, false, false},
        {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*",
         "XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1", true, false, true},
        // letter case
        {"FOO", "foo", true, false, false},
        {"FOO", "foo", true, true, true},
        {"[A-Z]", "q", true, true, true},
        {"[a-z]", "Q", true, true, true},
        {"[[:upper:]]", "q", true, true, true},
        {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true, true, true},
    };
    for (const glob_case& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text, c.pathname, c.fold), c.matches)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\" pathname " << c.pathname
            << " fold " << c.fold;
    }
}

// However many stars a pattern holds, matching it ends, and soon.
TEST(GlobMatch, ManyStarsEndTheMatch) {
    std::string pattern;
    for (int i = 0; i < 100000; ++i) {
        pattern += "*a";
    }
    EXPECT_FALSE(glob_match(pattern + "b", std::string(5000, 'a'), true, false));
    EXPECT_FALSE(glob_match(pattern, std::string(300, 'a'), true, false));
    EXPECT_TRUE(glob_match("*a*a*a*a*a*a*a*a*a*a", std::string(300, 'a'), true, false));
    EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*a*ab", std::string(3000, 'a'), true, false));
    // Stars split by literals that fit everywhere, failing only near the end:
    // every way of placing them is tried unless a try is remembered.
    const std::string text = "dO" + std::string(90, 'a') + "o**o.";
    EXPECT_FALSE(glob_match("d*aa*a*aaa*aa*a**a*o*ao*xa\tbhaa", text, true, false));
    EXPECT_TRUE(glob_match("d*aa*a*aaa*aa*a**a*o*o.", text, true, false));
}

struct rule_case {
    std::string file;  // the ignore file's text
    const char* base;  // where it lies
    const char* path;
    bool directory;
    ignore_verdict verdict;
};

constexpr ignore_verdict none = ignore_verdict::no_match;
constexpr ignore_verdict ignored = ignore_verdict::ignored;
constexpr ignore_verdict kept = ignore_verdict::kept;

TEST(IgnoreList, TheLastMatchingPatternDecides) {
    const rule_case cases[] = {
        // a name without a slash matches at any depth
        {"*.o\n", "", "a.o", false, ignored},
        {"*.o\n", "", "d/e/a.o", false, ignored},
        {"*.o\n", "", "a.c", false, none},
        // a leading or inner slash anchors to the file's directory
        {"/a.o\n", "", "a.o", false, ignored},
        {"/a.o\n", "", "d/a.o", false, none},
        {"d/a\n", "", "d/a", false, ignored},
        {"d/a\n", "", "x/d/a", false, none},
        {"/x\n", "sub/", "sub/x", false, ignored},
        {"/x\n", "sub/", "x", false, none},
        {"/x\n", "sub/", "sub/y/x", false, none},
        {"x\n", "sub/", "sub/y/x", false, ignored},
        // a trailing slash: directories only
        {"d/\n", "", "d", true, ignored},
        {"d/\n", "", "d", false, none},
        {"d/\n", "", "x/d", true, ignored},
        {"a/d/\n", "", "a/d", true, ignored},
        // negation: the last match wins
        {"*.o\n!keep.o\n", "", "keep.o", false, kept},
        {"!keep.o\n*.o\n", "", "keep.o", false, ignored},
        {"!x\n", "", "y", false, none},
        // escapes, comments and blanks
        {"\\!x\n", "", "!x", false, ignored},
        {"\\#x\n", "", "#x", false, ignored},
        {"#x\n", "", "#x", false, none},
        {" #x\n", "", " #x", false, ignored},
        {"x  \n", "", "x", false, ignored},
        {"x\\ \n", "", "x ", false, ignored},
        {"x\\ \n", "", "x", false, none},
        {"\n\n   \n", "", "x", false, none},
        // **
        {"doc/**/*.txt\n", "", "doc/a/b/c.txt", false, ignored},
        {"doc/**/*.txt\n", "", "doc/c.txt", false, ignored},
        {"**/build\n", "", "a/b/build", true, ignored},
        {"a/**\n", "", "a/x", false, ignored},
        {"a/**\n", "", "a", true, none},
        {"a**/b\n", "", "ab/x/b", false, ignored},  // ** right behind the literal part
        // line ends, a byte order mark, a NUL, no line end at the end
        {"x\r\ny\r\n", "", "y", false, ignored},
        {"\xEF\xBB\xBFx\n", "", "x", false, ignored},
        {std::string("x\0y\n", 4), "", "x", false, ignored},
        {"x", "", "x", false, ignored},
        {"x\ry\n", "", "x\ry", false, ignored},
        // patterns that match nothing
        {"/\n!\n", "", "x", true, none},
        {"[abc\n", "", "[abc", false, none},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.file);
        const ignore_list list = parse_ignore_list(c.file, c.base);
        EXPECT_EQ(match_ignore_list(list, c.path, c.directory, false), c.verdict)
            << "at \"" << c.base << "\", path \"" << c.path << "\"";
    }
}

TEST(IgnoreList, APatternKeepsItsParts) {
    const ignore_list list = parse_ignore_list("!/src/*.o/\n", "a/");
    ASSERT_EQ(list.patterns.size(), 1u);
    const ignore_pattern& p = list.patterns[0];
    EXPECT_EQ(p.text, "/src/*.o");
    EXPECT_TRUE(p.negative);
    EXPECT_TRUE(p.directory);
    EXPECT_FALSE(p.base_name);
    EXPECT_EQ(p.literal, 5u);
    EXPECT_EQ(list.base, "a/");
}

// The deepest directory's file is asked first; the first that has a matching
// pattern decides, so a lower file can take back what a higher one ignores.
TEST(IgnoreList, DeeperFilesDecideFirst) {
    const ignore_list top = parse_ignore_list("*.log\nbuild/\n", "");
    const ignore_list sub = parse_ignore_list("!keep.log\n", "sub/");
    const ignore_list exclude = parse_ignore_list("*.tmp\n!*.log\n", "");
    const std::vector<const ignore_list*> lists = {&sub, &top, &exclude};
    EXPECT_FALSE(is_ignored(lists, "sub/keep.log", false, false));
    EXPECT_TRUE(is_ignored(lists, "sub/other.log", false, false));
    EXPECT_TRUE(is_ignored(lists, "sub/x.tmp", false, false));
    EXPECT_TRUE(is_ignored(lists, "build", true, false));
    EXPECT_FALSE(is_ignored(lists, "build", false, false));
    EXPECT_FALSE(is_ignored(lists, "x.c", false, false));
}

}  // namespace
}  // namespace talvoren

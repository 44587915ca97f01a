// DOS names on their own: the 8.3 check, letter folding and the search pattern
// over the blank-padded fields.
#include "fs/dos_names.h"

#include <gtest/gtest.h>

#include <string>

namespace talvoren {
namespace {

TEST(DosNames, PatternFieldsMatchTheDosWay) {
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        // `?` matches the blank padding of a shorter field, not only a character.
        {"FILE?.TXT", "FILE.TXT", true},
        {"FILE?.TXT", "FILE1.TXT", true},
        {"FILE?.TXT", "FILE12.TXT", false},
        {"FILE????", "FILE", true},
        {"A.T??", "A.T", true},
        {"A.?", "A", true},
        {"A.??", "A.BCD", false},
        {"????????.???", "ABCDEFGH.IJK", true},
        // Outside `?`, padding is compared like any character.
        {"FILE", "FILE1", false},
        {"FILE1", "FILE", false},
        {"A.T", "A.TX", false},
        // `*` fills the rest of its field; a field's overflow is cut.
        {"F*.T*", "FILE.TXT", true},
        {"*", "README", true},
        {"*.*", "README", true},
        {"*.", "README", true},
        {"*.", "READ.ME", false},
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
        // Every letter folds, the last of the alphabet included.
        {"abcdefgh.ijk", "ABCDEFGH.IJK", true},
        {"lmnopqrs.tuv", "LMNOPQRS.TUV", true},
        {"wxyz.z", "WXYZ.Z", true},
        {"Z?", "z", true},
        {"[", "{", false},
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.matches);
    }
}

TEST(DosNames, ValidShortNames) {
    struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"A", true},
        {"README", true},
        {"ABCDEFGH.TXT", true},
        {"abc.txt", true},
        {"A~1.$$$", true},
        {"\xe9T\xc9.\xff", true},
        {"ABCDEFGHI", false},
        {"A.TXTX", false},
        {".TXT", false},
        {"A.", false},
        {"A.B.C", false},
        {"", false},
        // Every character is checked, the first and the last among them.
        {"+ABC", false},
        {"ABC+", false},
        {"ABCDEFG+", false},
        {"ABC.TX+", false},
        {"ABC.+", false},
        {"ABC ", false},
        {"AB C", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_short_name(c.name), c.valid);
    }
}

}  // namespace
}  // namespace talvoren

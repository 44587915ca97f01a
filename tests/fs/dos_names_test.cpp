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

// Control characters are C0, DEL and C1. C1 is read as code points in a name that
// is valid UTF-8 and as bytes in any other name, so that the continuation bytes
// 0x80-0x9F of ordinary characters never count.
TEST(DosNames, ControlCharactersAreOutsideTheDosView) {
    struct {
        std::string name;
        bool outside;
    } cases[] = {
        {"plain.c", false},
        {"caf\xc3\xa9.c", false},        // é: C3 A9
        {"\xc3\x89t\xc3\xa9.c", false},  // É (C3 89): a continuation byte in 0x80-0x9F
        {"\xe2\x82\xac.c", false},       // €: E2 82 AC
        {"\xe2\x80\x9c"
         "q.c",
         false},                        // a quotation mark: E2 80 9C
        {"\xf0\x9f\x98\x80.c", false},  // a four-byte character: F0 9F 98 80
        {"\xc2\xa0nbsp.c", false},      // U+00A0, the first after C1
        {"latin\xe9.c", false},         // not UTF-8: 0xE9 is no control byte
        {"\xff\xfe.c", false},
        {"a\x01.c", true},
        {"a\x1f.c", true},
        {"a\x7f.c", true},  // DEL
        {"\x7f", true},
        {"a\xc2\x80.c", true},  // U+0080
        {"a\xc2\x9b"
         "2J.c",
         true},               // U+009B, the control sequence introducer
        {"a\xc2\x9f", true},  // U+009F, the last
        {"a\x9b"
         "2J.c",
         true},  // not UTF-8: the byte 0x9B
        {"a\x80.c", true},
        {"\xe9\x9f.c", true},          // not UTF-8 (E9 9F lacks a byte): 0x9F counts
        {"caf\xc3\xa9\x85.c", true},   // a stray 0x85 after valid text
        {"\xc0\x80.c", true},          // an overlong zero is not UTF-8
        {"\xed\xa0\x80\x90.c", true},  // a surrogate is not UTF-8; 0x80 and 0x90 count
        {std::string("a\0b", 3), true},
        {"a:b.c", true},
        {"a|b.c", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(holds_non_dos_char(c.name), c.outside);
        EXPECT_EQ(holds_control_char(c.name),
                  c.outside && c.name.find_first_of(":|") == std::string::npos);
    }
}

}  // namespace
}  // namespace talvoren

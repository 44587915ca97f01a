/*
 * Checks, against files held in memory, how a library is split into sections, how a section is
 * found by id and how its body is copied out. Most tests follow one path: install a file system
 * with fs_override, write the library text, open it to get the index, then copy bodies and compare
 * them with the expected lines. The override has to be in place before the library is opened.
 * Wrapping the memory files in recording_services adds counted calls and injected failures, which
 * show when a copy reads the file and how a failed read is reported.
 */
#include "library/library.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "support/test_support.h"
#include "textio/buffered_writer.h"

namespace talvoren {
namespace {

using test::memory_file_services;

const char* const library_name = "lib.ini";

// An expected section: the id in the library's own spelling, since the index is compared case by
// case, and the body lines without their line ends.
struct section {
    std::string id;
    std::vector<std::string> body;
};

// The cases fill the fields by position and leave out trailing ones that keep their defaults. A
// case that changes only last_line_end must therefore spell out the version and both delimiters
// too, and a new field belongs at the end.
struct library_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<section> index;  // expected, in library order
    std::string version = "1";
    char prefix = '[';
    char suffix = ']';
    bool last_line_end = true;  // a line end behind the last line
};

// In the cases a header of the wanted version opens a section, and a delimited line of another
// version, or of none, closes it. For version 1 the lines "[a:1]", "x", "[b:2]", "y" give section
// a with the body "x", and "y" belongs to nobody. Text behind a delimited part makes the line
// ordinary text: "[b:1] old" inside a body is kept as a body line. Every case expects at least one
// section, because opening a library without one fails.
std::vector<library_case> library_cases() {
    using namespace std::string_literals;
    // The s suffix keeps the bytes behind an embedded NUL, which a plain literal would lose on its
    // way into std::string. Only so does "[b:1]\0junk" reach the library whole, to be cut there to
    // the header "[b:1]".
    return {
        {"text before the first header", {"junk", "[a:0]", "[a:1]", "x"}, {{"a", {"x"}}}},
        {"header right after header", {"[a:1]", "[b:1]", "y"}, {{"a", {}}, {"b", {"y"}}}},
        {"blank body line", {"[a:1]", "x", "", "[b:1]"}, {{"a", {"x", ""}}, {"b", {}}}},
        {"versions byte for byte, 1",
         {"[a:12]", "p", "[b:1]", "q", "[c:Beta]", "r", "[d:01]", "s"},
         {{"b", {"q"}}}},
        {"versions byte for byte, 12", {"[a:12]", "p", "[b:1]", "q"}, {{"a", {"p"}}}, "12"},
        {"versions byte for byte, Beta",
         {"[a:beta]", "p", "[c:Beta]", "r"},
         {{"c", {"r"}}},
         "Beta"},
        {"colon in the id", {"[a:b:1]", "x"}, {{"a:b", {"x"}}}},
        {"empty id", {"[:1]", "x"}, {{"", {"x"}}}},
        {"two headers on one line", {"[a:1][b:1]", "z"}, {{"a", {"z"}}}},
        {"spaces around the header, TAB before it",
         {"\t[a:1]", "t", "   [b:1]   ", "u"},
         {{"b", {"u"}}}},
        {"spaces inside the id", {"[ a :1]", "x"}, {{" a ", {"x"}}}},
        {"text behind a header outside", {"[a:2]", "v", "[a:1] old", "w"}, {{"a", {"w"}}}},
        {"text behind a header inside is body",
         {"[a:1]", "w", "[b:1] old", "x"},
         {{"a", {"w", "[b:1] old", "x"}}}},
        {"[notes] ends the body",
         {"[a:1]", "x", "[notes]", "y", "[b:1]", "z"},
         {{"a", {"x"}}, {"b", {"z"}}}},
        {"other version ends the body", {"[a:1]", "x", "[b:2]", "y"}, {{"a", {"x"}}}},
        {"prefix without suffix is body", {"[a:1]", "[x", "  [y]  ", "[z] ."}, {{"a", {"[x"}}}},
        {"same id twice", {"[x:1]", "one", "[X:1]", "two"}, {{"x", {"one"}}, {"X", {"two"}}}},
        {"header as last line without line end",
         {"[a:1]", "x", "[b:1]"},
         {{"a", {"x"}}, {"b", {}}},
         "1",
         '[',
         ']',
         false},
        {"body without line end at the end",
         {"[a:1]", "x", "y"},
         {{"a", {"x", "y"}}},
         "1",
         '[',
         ']',
         false},
        {"spaces in body lines are kept",
         {"[a:1]", "x  ", "  y", "  "},
         {{"a", {"x  ", "  y", "  "}}}},
        {"semicolon lines are body", {"[a:1]", "; note", "x"}, {{"a", {"; note", "x"}}}},
        {"NUL cuts a body line short",
         {"[a:1]", "ab\0cd"s, "[b:1]\0junk"s, "y"},
         {{"a", {"ab"}}, {"b", {"y"}}}},
        {"other delimiters",
         {"<a:1>", "x", "[b:1]", "<c:2>", "<d:1>  ", "y"},
         {{"a", {"x", "[b:1]"}}, {"d", {"y"}}},
         "1",
         '<',
         '>'},
        {"suffix NUL: no line ends a body",
         {"x", "[a:1", "p", "[b:1]", "[c:2]", "q"},
         {{"a", {"p", "[b:1]", "[c:2]", "q"}}},
         "1",
         '[',
         '\0'},
        {"prefix equal to the colon",
         {":1]", ":a:1]", "x", "::1]", "y"},
         {{"a", {"x"}}, {"", {"y"}}},
         "1",
         ':',
         ']'},
        {"version with a blank", {"[a:my ver]", "x"}, {{"a", {"x"}}}, "my ver"},
    };
}

// Builds both the library text and the expected copies. For a copy last_line_end is false, as a
// body is written without a line end behind its last line: {"x", ""} with LF becomes "x\n", where
// true would give "x\n\n". No lines give an empty string either way, which is what a section
// without a body must copy as.
std::string join(const std::vector<std::string>& lines, const std::string& line_end,
                 bool last_line_end) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || last_line_end)
            text += line_end;
    }
    return text;
}

// Opens lib.ini through the services in force at the call, so the caller installs its fs_override
// first. A failure to open or index arrives as a thrown error.
library open_test_library(const std::string& version, char prefix = '[', char suffix = ']') {
    return test::open_library_or_throw(library_name, version, prefix, suffix);
}

// The body as copy_section_body writes it into a fresh output; a failed copy
// ends the run as the scanner ends it.
std::string copied(library& lib, const lib_entry& entry, const char* line_end) {
    std::vector<char> line(line_buffer_size);
    test::string_sink sink;
    buffered_writer out;
    out.start(sink);
    // Zero means the body was written whole. Any other value is turned into the run's error and
    // thrown, so a partly written body is never returned for comparison.
    if (const int failure = copy_section_body(lib, entry, out, line_end, line.data())) {
        test::throw_if_error(copy_error(lib, failure));
    }
    // The writer may still hold bytes back, so the sink is complete only after the flush.
    out.flush();
    return sink.bytes;
}

const char* const conventions[] = {"\r\n", "\n", "\r"};

// Reading the second character is valid for "\r" too: there it is the terminating NUL.
std::string convention_name(const char* line_end) {
    return line_end[0] == '\n' ? "LF" : (line_end[1] == '\n' ? "CR LF" : "CR");
}

// Each case runs with all three line ends in the library and all three in the output, so a body
// must come out in the output's convention whatever the library uses. With two passes each body is
// copied 18 times.
TEST(Library, IndexAndBodiesInEveryConvention) {
    for (const library_case& c : library_cases()) {
        for (const char* library_end : conventions) {
            SCOPED_TRACE(std::string(c.name) + ", library in " + convention_name(library_end));
            memory_file_services mem;
            // Declared after the memory files and before the library, so that destruction in
            // reverse order ends the library first, then the override, then the files.
            test::fs_override use(&mem);
            const std::string text = join(c.lines, library_end, c.last_line_end);
            mem.write_file(library_name, text);
            library lib = open_test_library(c.version, c.prefix, c.suffix);

            ASSERT_EQ(lib.section_index.size(), c.index.size());
            for (std::size_t i = 0; i < c.index.size(); ++i) {
                EXPECT_EQ(lib.section_index[i].id, c.index[i].id) << "entry " << i;
                // Blank lines count as well: the body "x", "" has two lines although its copy in
                // LF is just "x\n".
                EXPECT_EQ(lib.section_index[i].body_lines,
                          static_cast<std::int32_t>(c.index[i].body.size()))
                    << "entry " << i;
            }
            // Copies in reverse order and twice each: every copy starts at its offset.
            for (const char* output_end : conventions) {
                for (int pass = 0; pass < 2; ++pass) {
                    // The test comes before the decrement, so the unsigned index runs from the
                    // last entry down to 0 and the body never sees a wrapped value.
                    for (std::size_t i = c.index.size(); i-- > 0;) {
                        EXPECT_EQ(copied(lib, lib.section_index[i], output_end),
                                  join(c.index[i].body, output_end, false))
                            << "entry " << i << ", output in " << convention_name(output_end);
                    }
                }
            }
            // A header that ends the file has its body at the very end of the text. For "[a:1]",
            // "x", "[b:1]" that is offset 13 in LF and 15 in CR LF.
            if (!c.last_line_end && c.index.back().body.empty()) {
                EXPECT_EQ(lib.section_index.back().body_offset,
                          static_cast<std::int64_t>(text.size()));
            }
        }
    }
}

TEST(Library, LookupIgnoresAsciiCaseOnly) {
    memory_file_services mem;
    test::fs_override use(&mem);
    mem.write_file(library_name, join({"[x:1]", "one", "[X:1]", "two", "[A:b:1]", "[ a :1]",
                                       "[\xc4:1]", "[:1]", "[Mixed Case:1]", "[AZ:1]"},
                                      "\n", true));
    library lib = open_test_library("1");
    ASSERT_EQ(lib.section_index.size(), 8u);
    struct query {
        std::string id;
        int entry;  // -1: not found
    };
    // Entries 0 and 1 differ only in case, so both spellings find the first one. Blanks are part
    // of an id: "a" does not find " a ", and two blanks do not match one. The bytes C4 and E4 are
    // a case pair in Latin-1 but not in ASCII, so they stay different.
    const query queries[] = {
        {"x", 0},   {"X", 0},    {"a:B", 2},   {"A:b", 2}, {" a ", 3},        {"a", -1},
        {" A ", 3}, {"\xc4", 4}, {"\xe4", -1}, {"", 5},    {"mIXED cASE", 6}, {"Mixed  Case", -1},
        {"x ", -1}, {"az", 7},   {"aZ", 7},
    };
    library walked;  // the same index without its lookup table
    walked.section_index = lib.section_index;
    for (const query& q : queries) {
        SCOPED_TRACE("id [" + q.id + "]");
        const lib_entry* want = q.entry < 0 ? nullptr : &lib.section_index[std::size_t(q.entry)];
        EXPECT_EQ(find_section(lib, q.id), want);
        const lib_entry* by_walk = find_section(walked, q.id);
        // The walked library has its own copy of the entries, so the result is compared by
        // position and not by address.
        EXPECT_EQ(by_walk == nullptr ? -1 : int(by_walk - walked.section_index.data()), q.entry);
    }
}

// The library name has no drive letter, and the setting of drive C decides which open service is
// called. The recorded text pins the service and its arguments, and the count shows that the file
// is opened just once.
TEST(Library, OpensDenyWriteThroughTheDrivesServices) {
    for (bool long_names : {true, false}) {
        memory_file_services mem;
        test::fs_override use(&mem);
        mem.add_drive('C', long_names);
        mem.write_file(library_name, "[a:1]\nx\n");
        library lib = open_test_library("1");
        ASSERT_EQ(mem.opened.size(), 1u);
        EXPECT_EQ(mem.opened[0], long_names ? "lfn_open lib.ini 33 0" : "open lib.ini 33 256");
        EXPECT_EQ(lib.name, library_name);
        EXPECT_TRUE(lib.handle.open());
    }
}

struct failure_case {
    const char* name;
    std::string text;
    int fail_reads_after;  // -1: reads never fail
    int code;
    std::string message;
    char prefix = '[';
    char suffix = ']';
};

// Every failure must surface from the open itself, with its exit code and exact message. A line
// that is too long counts even in text that belongs to no wanted section.
TEST(Library, FailuresWhileIndexing) {
    // A line of 1023 bytes with a line end is already refused. The case of the last line adds one
    // byte, as no line end follows there.
    const std::string too_long(1023, 'x');
    // More than the reader's first block, so that the scan reads again; a read
    // that gives less than asked ends the file without a further read.
    std::string beyond_one_block = "[a:1]\n";
    while (beyond_one_block.size() <= static_cast<std::size_t>(default_block_size))
        beyond_one_block += "body line\n";
    const failure_case cases[] = {
        {"no header of the version", "[a:2]\nx\n[a:01]\n", -1, exit_bad_parameters,
         "no section found in library"},
        {"empty library", "", -1, exit_bad_parameters, "no section found in library"},
        {"too long line before the first header", too_long + "\n[a:1]\n", -1, exit_string_too_long,
         "string too long in \"lib.ini\""},
        {"too long line in a skipped body", "[a:2]\n" + too_long + "\n[a:1]\n", -1,
         exit_string_too_long, "string too long in \"lib.ini\""},
        {"too long last line", "[a:1]\n" + too_long + "x", -1, exit_string_too_long,
         "string too long in \"lib.ini\""},
        {"read fails during the scan", beyond_one_block, 1, exit_io_error,
         "error reading from \"lib.ini\""},
        {"read fails at detection", "[a:1]\nx\n", 0, exit_io_error,
         "error reading from \"lib.ini\""},
        // A line is cut at its first NUL, so a NUL prefix can start no header: a
        // blank line is no header either.
        {"delimiters NUL, blank lines", std::string("\n\n:1\n  \n\0:1\n\n", 13), -1,
         exit_bad_parameters, "no section found in library", '\0', '\0'},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        mem.write_file(library_name, c.text);
        // The failing call is counted from 1, so 0 fails the first read and 1 lets the first block
        // through and fails the second. Later reads fail too, so a retry could not hide the fault.
        if (c.fail_reads_after >= 0)
            recording.fail("read", c.fail_reads_after + 1, test::fault_mode::from_then_on);
        test::thrown_error e =
            test::expect_thrown_error([&] { open_test_library("1", c.prefix, c.suffix); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
    }
    // Nothing was written to these files, so the open fails before there is anything to read.
    memory_file_services mem;
    test::fs_override use(&mem);
    test::thrown_error e = test::expect_thrown_error([&] { open_test_library("1"); });
    EXPECT_EQ(e.code, exit_io_error);
    EXPECT_EQ(e.message, "error opening library file");
}

TEST(Library, FailuresWhileCopying) {
    const char* const kinds[] = {"read fails", "seek fails", "library shrank"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        memory_file_services mem;
        test::recording_services recording(&mem);
        test::fs_override use(&recording);
        // The "%s" in the name must appear unchanged in the message, which shows that the path is
        // not taken as a format.
        const std::string path = "C:\\LIB\\100%s.INI";
        mem.write_file(path, "[a:1]\nx\ny\nz\n");
        library lib = test::open_library_or_throw(path, "1", '[', ']');
        ASSERT_EQ(lib.section_index.size(), 1u);
        // Opening has already read the file, so the fault is set on the next read after those
        // counted. The seek fault starts at the first call and so covers any later one. In the
        // last kind the index still expects three body lines while the file now ends after "x";
        // the copy must report an error instead of a shorter body.
        if (kind == kinds[0])
            recording.fail("read", recording.calls("read") + 1, test::fault_mode::from_then_on);
        if (kind == kinds[1])
            recording.fail("seek", 1, test::fault_mode::from_then_on);
        if (kind == kinds[2])
            mem.write_file(path, "[a:1]\nx\n");
        test::thrown_error e =
            test::expect_thrown_error([&] { copied(lib, lib.section_index[0], "\n"); });
        EXPECT_EQ(e.code, exit_io_error);
        EXPECT_EQ(e.message, "error reading from \"C:\\LIB\\100%s.INI\"");
    }
}

// Bodies are kept per line end within the budget; a body that does not fit is
// read from the file at every copy, and the others are still kept.
TEST(Library, KeptBodiesStayWithinTheBudget) {
    memory_file_services mem;
    test::recording_services recording(&mem);
    test::fs_override use(&recording);
    const std::string long_line(1000, 'b');
    std::string text = "[small:1]\nx\ny\n[big:1]\n";
    // One line more than the budget holds in whole lines, so the body exceeds it whatever its
    // value: a budget of 2500 bytes would give 3 lines, 3000 bytes without their line ends.
    for (std::size_t i = 0; i < body_cache_budget / long_line.size() + 1; ++i)
        text += long_line + "\n";
    text += "[last:1]\nz";
    mem.write_file(library_name, text);
    library lib = open_test_library("1");
    ASSERT_EQ(lib.section_index.size(), 3u);
    const lib_entry& small = lib.section_index[0];
    const lib_entry& big = lib.section_index[1];

    // Each check compares the read count with one taken just before: a rise means the body came
    // from the file, no change that it came from memory. The first copy does read, so indexing
    // alone keeps no body.
    int reads = recording.calls("read");
    EXPECT_EQ(copied(lib, small, "\r\n"), "x\r\ny");
    EXPECT_GT(recording.calls("read"), reads);
    reads = recording.calls("read");
    EXPECT_EQ(copied(lib, small, "\r\n"), "x\r\ny");
    EXPECT_EQ(copied(lib, small, "\r\n"), "x\r\ny");
    EXPECT_EQ(recording.calls("read"), reads);
    // Another line end is another body.
    EXPECT_EQ(copied(lib, small, "\r"), "x\ry");
    EXPECT_GT(recording.calls("read"), reads);

    const std::string big_body = copied(lib, big, "\n");
    // Each line takes 1001 bytes with its LF, less one for the last line, which has none.
    EXPECT_EQ(big_body.size(),
              (body_cache_budget / long_line.size() + 1) * (long_line.size() + 1) - 1);
    reads = recording.calls("read");
    EXPECT_EQ(copied(lib, big, "\n"), big_body);
    EXPECT_GT(recording.calls("read"), reads);
    EXPECT_LE(lib.kept_bytes, body_cache_budget);

    // The big body was turned away just before, and this small one must still be kept.
    EXPECT_EQ(copied(lib, lib.section_index[2], "\n"), "z");
    reads = recording.calls("read");
    EXPECT_EQ(copied(lib, lib.section_index[2], "\n"), "z");
    EXPECT_EQ(recording.calls("read"), reads);
}

// The key is a colon, the version up to its first NUL, and the suffix unless that is NUL. Since
// the suffix belongs to the key, ":1]" does not match the end of "[a:12]".
TEST(Library, VersionKey) {
    EXPECT_EQ(make_version_key("2", ']'), ":2]");
    EXPECT_EQ(make_version_key("2", '\0'), ":2");
    EXPECT_EQ(make_version_key(std::string("2\0x", 3), '>'), ":2>");
}

}  // namespace
}  // namespace talvoren

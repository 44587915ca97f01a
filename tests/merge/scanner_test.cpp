/*
 * Runs merge_file on sources and libraries held in memory and checks the bytes written, the
 * console text, the substitution count and the error that ended the scan. scan_text does one whole
 * run: it builds the library, scans the source between the progress calls and gathers everything
 * in a scan_outcome. Table tests compare that outcome with exact expected text, while the
 * block-size tests compare runs of the same source with each other. Further tests cover the
 * comment styles, sections added at the top and the noting of stray tags.
 */
#include "merge/scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "doubles/memory_file_services.h"
#include "merge/comment_styles.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using test::memory_file_services;

struct library_section {
    std::string id;
    // Given without line ends, since memory_library adds the library's own. An empty list makes a
    // section with an empty body, which is still found by its id.
    std::vector<std::string> lines;
};

// Lays out `sections` of version 1 with `eol` line ends in a new memory file and
// indexes them as open_library would.
library memory_library(memory_file_services& files, const std::vector<library_section>& sections,
                       const std::string& eol = "\n") {
    std::string text = "; memory library" + eol;
    library lib;
    lib.name = "LIB.INI";
    for (const library_section& s : sections) {
        text += "[" + s.id + ":1]" + eol;
        lib_entry entry;
        entry.id = s.id;
        // Taken after the header line has been appended and before the body, so it is the offset
        // of the first body line. For a first section x with LF ends, the remark line takes 17
        // bytes and [x:1] with its end 6, which gives 23.
        entry.body_offset = static_cast<std::int64_t>(text.size());
        entry.body_lines = static_cast<std::int32_t>(s.lines.size());
        for (const std::string& line : s.lines)
            text += line + eol;
        lib.section_index.push_back(entry);
    }
    files.write_file(lib.name, text);
    // The file has to be written before it is opened, and the reader initialised before
    // detect_line_end uses it. The handle is made from files, so files must outlive the returned
    // library; scan_text declares it first for that reason.
    lib.handle = owned_handle(files, files.open(lib.name, open_read | share_deny_write, 0));
    init_reader(lib.reader);
    detect_line_end(lib.handle.get(), lib.reader);
    return lib;
}

// What a run leaves behind, on success and on failure alike. A completed scan has code 0 and a
// count of 0 or more; a scan ended by an error has its code and message set and keeps count at -1.
// The output is filled in both cases, since text written before an error counts too.
struct scan_outcome {
    std::string output;    // bytes written to the output
    std::string progress;  // standard output
    int count = -1;        // substitutions, when the scan completed
    int code = 0;          // the error's code, when one ended the scan
    std::string message;   // the error's message
    stray_report strays;   // when the setup asked for them
};

struct scan_setup {
    std::string begin_remark = "/*";
    std::string end_remark = "*/";
    std::string library_eol = "\n";
    int block_size = default_block_size;
    // Sections added at the top (/A): their ids, looked up in the library, and
    // the lines that stay above them.
    std::vector<std::string> added;
    int kept_lines = 0;
    bool report_strays = false;
};

// Performs one scan of source as F.C and never lets a merge error escape: the error ends up in the
// outcome's code and message. Each call has its own file services, library and sink, so runs can't
// influence each other and two outcomes can be compared directly.
scan_outcome scan_text(const std::string& source, const std::vector<library_section>& sections,
                       const scan_setup& setup = scan_setup()) {
    memory_file_services files;
    test::fs_override installed(&files);
    library lib = memory_library(files, sections, setup.library_eol);
    files.write_file("F.C", source);
    const int source_handle = files.open("F.C", open_read | share_deny_write, 0);

    section_tags tags{
        setup.begin_remark + " TALV:", setup.begin_remark + " /TALV:", setup.end_remark};
    line_reader reader;
    init_reader(reader, setup.block_size);
    merge_source merge{source_handle, &reader, "F.C"};
    std::vector<char> line(line_buffer_size);
    scan_outcome outcome;
    test::string_sink sink;

    // The progress lines around the scan as the file job prints them.
    console_progress progress;
    ::testing::internal::CaptureStdout();
    {
        // The sink is declared outside this block and the writer inside it, so the writer is gone
        // by the time the sink's bytes are read, also when an error leaves the block early.
        try {
            buffered_writer out;
            out.start(sink);
            progress.file_started("F.C");
            file_report report;
            insertion insert;
            insert.kept_lines = setup.kept_lines;
            for (const std::string& id : setup.added) {
                insert.sections.push_back(added_section{id, find_section(lib, id)});
            }
            // Set before the scan because it depends only on what was asked for. file_completed
            // prints it as the inserted part of the line, separate from the substitutions that
            // merge_file counts.
            report.inserted = static_cast<std::int64_t>(insert.sections.size());
            const status error =
                merge_file(merge, out, tags, lib, line.data(), report.substitutions, &insert,
                           setup.report_strays ? &outcome.strays : nullptr);
            // The progress line has to be ended before throw_if_error leaves the block. The throw
            // also skips file_completed and the count, so a failed run never shows a completed
            // line. What tell_file_end prints depends on the error: a syntax error gives
            // "aborted!", a line that is too long gives nothing.
            if (error) {
                tell_file_end(progress, *error);
            }
            test::throw_if_error(error);
            progress.file_completed(report);
            outcome.count = static_cast<int>(report.substitutions);
        } catch (const test::thrown_error& e) {
            outcome.code = e.code;
            outcome.message = e.message;
        }
    }
    std::fflush(stdout);
    outcome.progress = ::testing::internal::GetCapturedStdout();
    outcome.output = sink.bytes;
    return outcome;
}

TEST(MergeFile, WorkedExample) {
    scan_outcome r =
        scan_text("int a;\r\n/* TALV:x. keep */ old\r\nold line\r\n   /* /TALV:x. */ int b;\r\n",
                  {{"x", {"L1", "L2"}}});
    EXPECT_EQ(r.output, "int a;\r\n/* TALV:x. keep */L1\r\nL2\r\n/* /TALV:x. */int b;\r\n");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.progress, "Processing \"F.C\": completed - 1 substitution(s)\n");
}

struct output_case {
    const char* what;
    std::string source;
    std::vector<library_section> sections;
    std::string expected;
    int count;
    // Lets a row leave out its setup and run with C remarks, an LF library and the default block
    // size.
    scan_setup setup = scan_setup();
};

// Checks rows that must succeed. The expected progress line has no part for inserted sections, so
// a row whose setup adds sections would fail here; AddedSections checks those itself.
void check_outputs(const std::vector<output_case>& cases) {
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.what);
        scan_outcome r = scan_text(c.source, c.sections, c.setup);
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(r.output, c.expected);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.progress, "Processing \"F.C\": completed - " + std::to_string(c.count) +
                                  " substitution(s)\n");
    }
}

TEST(MergeFile, OneLineSections) {
    // The two ends of a body are decided separately. Anything behind the start tag on its line,
    // even a blank and the end tag, makes the body begin right behind the tag. Text in front of
    // the end tag makes the tag follow the last body line directly, while mere blanks put it on a
    // new line, as the third row shows.
    check_outputs({
        {"one library line",
         "/* TALV:x. */ old /* /TALV:x. */\n",
         {{"x", {"new"}}},
         "/* TALV:x. */new/* /TALV:x. */\n",
         1},
        {"two library lines",
         "/* TALV:x. */ old /* /TALV:x. */\n",
         {{"x", {"L1", "L2"}}},
         "/* TALV:x. */L1\nL2/* /TALV:x. */\n",
         1},
        {"only blanks between",
         "/* TALV:x. */ /* /TALV:x. */\n",
         {{"x", {"L1", "L2"}}},
         "/* TALV:x. */L1\nL2\n/* /TALV:x. */\n",
         1},
    });
}

TEST(MergeFile, LineEndsFollowTheSource) {
    // The same two body lines serve all rows; only the line ends around them differ. Library line
    // ends must not reach the output: L1 stored with CR LF comes out with a single LF in an LF
    // source.
    const std::vector<library_section> lib = {{"x", {"L1", "L2"}}};
    scan_setup crlf_library;
    crlf_library.library_eol = "\r\n";
    scan_setup cr_library;
    cr_library.library_eol = "\r";
    check_outputs({
        {"LF source, CR LF library", "a\n/* TALV:x. */\nold\n/* /TALV:x. */\n", lib,
         "a\n/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n", 1, crlf_library},
        {"CR source, CR LF library", "a\r/* TALV:x. */\rold\r/* /TALV:x. */\r", lib,
         "a\r/* TALV:x. */\rL1\rL2\r/* /TALV:x. */\r", 1, crlf_library},
        {"CR LF source, CR library", "a\r\n/* TALV:x. */\r\n/* /TALV:x. */\r\n", lib,
         "a\r\n/* TALV:x. */\r\nL1\r\nL2\r\n/* /TALV:x. */\r\n", 1, cr_library},
        {"LF source, CR library", "/* TALV:x. */\n/* /TALV:x. */\n", lib,
         "/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n", 1, cr_library},
    });
}

TEST(MergeFile, CopiesAndEdges) {
    scan_setup cpp;
    cpp.begin_remark = "//";
    cpp.end_remark = "";
    // Rows with a NUL pass an explicit length, as a plain literal would be cut at the NUL: the
    // source of 16 bytes would shrink to the letter a. The count is of sections replaced, not of
    // distinct ids, so two sections of id x give 2. A last line without a line end gets the one
    // the source uses.
    check_outputs({
        {"empty source", "", {{"x", {"N"}}}, "", 0},
        {"no tags, last line gains its line end", "a\r\nb", {}, "a\r\nb\r\n", 0},
        {"a NUL outside sections is copied whole, tags behind it unseen",
         std::string("a\0/* TALV:x. */\n", 16),
         {},
         std::string("a\0/* TALV:x. */\n", 16),
         0},
        {"last line an end tag without line end",
         "/* TALV:x. */\n/* /TALV:x. */",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN\n/* /TALV:x. */\n",
         1},
        {"empty library body leaves one empty line",
         "/* TALV:x. */\nold\n/* /TALV:x. */\n",
         {{"x", {}}},
         "/* TALV:x. */\n\n/* /TALV:x. */\n",
         1},
        {"text in front of the start tag is kept, behind its remark dropped",
         "int f; /* TALV:x. note */ old\n/* /TALV:x. */\n",
         {{"x", {"N"}}},
         "int f; /* TALV:x. note */N\n/* /TALV:x. */\n",
         1},
        {"a tab before the end tag is text: it follows the body directly",
         "/* TALV:x. */\nold\n\t/* /TALV:x. */ \n",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN/* /TALV:x. */\n",
         1},
        {"text before the end tag is dropped",
         "/* TALV:x. */\nold text /* /TALV:x. */\n",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN/* /TALV:x. */\n",
         1},
        {"pending text behind an end tag opens the next section",
         "/* TALV:a. */ /* /TALV:a. */ /* TALV:b. */ /* /TALV:b. */ end\n",
         {{"a", {"A"}}, {"b", {"B"}}},
         "/* TALV:a. */A\n/* /TALV:a. *//* TALV:b. */B\n/* /TALV:b. */end\n",
         2},
        {"start tag closed on a later line",
         "/* TALV:x. start\n still */ rest\nold\n/* /TALV:x. */\n",
         {{"x", {"N"}}},
         "/* TALV:x. start\n still */N\n/* /TALV:x. */\n",
         1},
        {"end tag closed on a later line",
         "/* TALV:x. */\nold\n  /* /TALV:x. more\n still */ after\n",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN\n/* /TALV:x. more\n still */after\n",
         1},
        {"end tag closed two lines later, text in front",
         "/* TALV:x. */\nold /* /TALV:x. a\nb\nc */\n",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN/* /TALV:x. a\nb\nc */\n",
         1},
        {"ids: letter case ignored in lookup, first match wins",
         "/* TALV:abc. */\n/* /TALV:abc. */\n",
         {{"ABC", {"first"}}, {"abc", {"second"}}},
         "/* TALV:abc. */\nfirst\n/* /TALV:abc. */\n",
         1},
        {"ids are verbatim: a leading blank and an empty id",
         "/* TALV: x. */\n/* /TALV: x. */\n/* TALV:. */\n/* /TALV:. */\n",
         {{" x", {"X"}}, {"", {"E"}}},
         "/* TALV: x. */\nX\n/* /TALV: x. */\n/* TALV:. */\nE\n/* /TALV:. */\n",
         2},
        {"two sections of one id",
         "/* TALV:x. */\n/* /TALV:x. */\n/* TALV:x. */\n/* /TALV:x. */\n",
         {{"x", {"N"}}},
         "/* TALV:x. */\nN\n/* /TALV:x. */\n/* TALV:x. */\nN\n/* /TALV:x. */\n",
         2},
        {"empty end remark: whole tag lines stay, text behind the end tag unscanned",
         "// TALV:x. any\nold\n  // /TALV:x. tail // TALV:y.\nz",
         {{"x", {"N"}}},
         "// TALV:x. any\nN\n// /TALV:x. tail // TALV:y.\nz\n",
         1,
         cpp},
        {"empty end remark: an end tag on the start tag's line is not seen",
         "// TALV:x. // /TALV:x.\nold\n// /TALV:x.\n",
         {{"x", {"N"}}},
         "// TALV:x. // /TALV:x.\nN\n// /TALV:x.\n",
         1,
         cpp},
    });
}

struct error_case {
    const char* what;
    std::string source;
    std::string message;
    // Shows how far the scan got, which fixes the order of checking and writing. "L1" without a
    // line end is typical: the last body line is left open until the end tag is found, because the
    // text in front of that tag decides whether a line end belongs between them.
    std::string written;  // what reached the output before the error
};

TEST(MergeFile, SyntaxErrors) {
    const std::vector<library_section> lib = {{"x", {"L1"}}, {"y", {"Y"}}};
    // These texts end just before the quoted id, so a row only appends it. The messages for E4 and
    // E6 have text behind the id or name two ids, and are written out in their rows.
    const std::string e1 = "end of section before closure of start tag for id ";
    const std::string e2 = "begin of next section before closure of start tag for id ";
    const std::string e3 = "unexpected end of file processing section for id ";
    const std::string e5 = "begin of next section before end of current section, id ";
    const std::string e7 = "end of section before closure of end tag for id ";
    const std::string e8 = "begin of next section before closure of end tag for id ";
    // Where one line could raise two errors, the rows settle which one wins. The library is asked
    // for an id only once the start tag is closed and written, so an unknown id that is never
    // closed gives E3 and not E4. Lookup ignores letter case, but the two tags of a section must
    // agree in it, hence E6 for x and X.
    const error_case cases[] = {
        {"E1 on a later line", "/* TALV:x. open\n/* /TALV:x.\n*/\n", e1 + "\"x\"",
         "/* TALV:x. open\n"},
        {"E1 in the tag rest", "/* TALV:x. /* /TALV:x.\n", e1 + "\"x\"", ""},
        {"E2", "a\n/* TALV:x. open\n/* TALV:y.\n", e2 + "\"x\"", "a\n/* TALV:x. open\n"},
        {"E1 before E2", "/* TALV:x. open\n/* TALV:y. /* /TALV:y.\n", e1 + "\"x\"",
         "/* TALV:x. open\n"},
        {"text in front of the start tag is not checked", "/* /TALV:q. /* TALV:x. open\n",
         e3 + "\"x\"", "/* /TALV:q. /* TALV:x. open\n"},
        {"E3 with the start tag open", "/* TALV:x. open\n", e3 + "\"x\"", "/* TALV:x. open\n"},
        {"E3 right after the body copy", "/* TALV:x. */\n", e3 + "\"x\"", "/* TALV:x. */\nL1"},
        {"E3 in the old body", "/* TALV:x. */\nold\n", e3 + "\"x\"", "/* TALV:x. */\nL1"},
        {"E3 with the end tag open", "/* TALV:x. */\n/* /TALV:x. open\n", e3 + "\"x\"",
         "/* TALV:x. */\nL1\n/* /TALV:x. open\n"},
        {"E3, not E4, for an unknown id never closed", "/* TALV:nope. open\n", e3 + "\"nope\"",
         "/* TALV:nope. open\n"},
        {"E4 after the start tag was written", "/* TALV:nope. */ x\n/* /TALV:nope. */\n",
         "id \"nope\" not found in library w/specified version", "/* TALV:nope. */"},
        {"E4 for an id without a dot", "/* TALV:x */\n/* /TALV:x */\n",
         "id \"x */\" not found in library w/specified version", "/* TALV:x */\n"},
        {"E5 without an end tag", "/* TALV:x. */\n/* TALV:y. */\n", e5 + "\"x\"",
         "/* TALV:x. */\nL1"},
        {"E5 before E6", "/* TALV:x. */\n/* TALV:y. */ /* /TALV:z. */\n", e5 + "\"x\"",
         "/* TALV:x. */\nL1"},
        {"E6, letter case counts", "/* TALV:x. */\n/* /TALV:X. */ /* TALV:y. */\n",
         "mismatched section tags - start: \"x\", end: \"X\"", "/* TALV:x. */\nL1"},
        {"E7", "/* TALV:x. */\n/* /TALV:x. open\n/* /TALV:x.\n", e7 + "\"x\"",
         "/* TALV:x. */\nL1\n/* /TALV:x. open\n"},
        {"E8", "/* TALV:x. */\n/* /TALV:x. open\n/* TALV:y.\n", e8 + "\"x\"",
         "/* TALV:x. */\nL1\n/* /TALV:x. open\n"},
        {"E7 before E8, in the end tag's rest",
         "/* TALV:x. */\n/* /TALV:x. /* TALV:y. /* /TALV:y.\n", e7 + "\"x\"", "/* TALV:x. */\nL1"},
        {"E8 in the end tag's rest", "/* TALV:x. */\n/* /TALV:x. /* TALV:y.\n", e8 + "\"x\"",
         "/* TALV:x. */\nL1"},
        {"a % in an id is printed literally", "/* TALV:%s%d. open\n", e3 + "\"%s%d\"",
         "/* TALV:%s%d. open\n"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.what);
        scan_outcome r = scan_text(c.source, lib);
        EXPECT_EQ(r.code, exit_syntax_error);
        EXPECT_EQ(r.message, c.message);
        // The same for each syntax error: the line opened by file_started is finished with
        // "aborted!" and no count follows.
        EXPECT_EQ(r.progress, "Processing \"F.C\": aborted!\n");
        EXPECT_EQ(r.output, c.written);
    }
}

TEST(MergeFile, SourceLineTooLongKeepsWhatWasWritten) {
    // One character over the limit: 1023 characters fail, while the 1022 checked below pass. The
    // short line in front shows that lines already copied stay in the output when a later one
    // fails.
    std::string source = "a\n" + std::string(1023, 'x') + "\n";
    scan_outcome r = scan_text(source, {});
    EXPECT_EQ(r.code, exit_string_too_long);
    EXPECT_EQ(r.message, "string too long in \"F.C\"");
    EXPECT_EQ(r.progress, "Processing \"F.C\": ");
    EXPECT_EQ(r.output, "a\n");
    // 1022 characters and a line end still fit.
    std::string longest = std::string(1022, 'y') + "\n";
    EXPECT_EQ(scan_text(longest, {}).output, longest);
}

// Lines outside sections are taken whole from the reader's block; read_line
// takes the rest. Whatever the block size, the output, the progress and the end
// of the run are those of reading line by line (a block of one byte).
const int compared_block_sizes[] = {2, 3, 7, 64, 1023, 1024, 1025, 4096, default_block_size};

// Takes the run with one-byte blocks as the reference and expects each other block size to match
// it, errors included. It proves agreement, not correctness: the exact outputs are pinned by the
// table tests above, so a new behaviour needs a row there too.
void expect_same_at_every_block_size(const std::string& source,
                                     const std::vector<library_section>& lib) {
    scan_setup by_line;
    by_line.block_size = 1;
    const scan_outcome want = scan_text(source, lib, by_line);
    for (int block : compared_block_sizes) {
        SCOPED_TRACE("block size " + std::to_string(block));
        scan_setup setup;
        setup.block_size = block;
        const scan_outcome got = scan_text(source, lib, setup);
        EXPECT_EQ(got.output, want.output);
        EXPECT_EQ(got.progress, want.progress);
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.code, want.code);
        EXPECT_EQ(got.message, want.message);
    }
}

TEST(MergeFile, BlockBoundaries) {
    using namespace std::string_literals;
    const std::vector<library_section> lib = {{"x", {"L1", "L2"}}};
    // The lengths matter for the offsets below: the start tag has 13 bytes and the end tag 14.
    // Changing either string, or the filler, moves the bytes away from the block ends they are
    // meant to meet.
    const std::string tag = "/* TALV:x. */";
    const std::string end = "/* /TALV:x. */";
    // Filler that puts the interesting bytes at offsets 1022..1026 and around
    // 4096, where blocks of 1023, 1024, 1025 and 4096 bytes end.
    const std::string fill = std::string(1000, 'f');
    // In the first row 1000 + 2 + 21 bytes precede the second CR, which puts it at offset 1023 and
    // its LF at 1024, so a block of 1024 bytes splits the pair. In the second the tag covers
    // offsets 1019 to 1031 and is cut by blocks of 1023, 1024 and 1025 bytes. In the fourth it
    // starts at 1023, exactly where the second block of 1023 bytes begins.
    const struct {
        const char* what;
        std::string source;
    } cases[] = {
        {"CR LF split after the first block", fill + "\r\n" + std::string(21, 'g') + "\r\nh\r\n"},
        {"a start tag across a block end",
         fill + "\n" + std::string(18, 'g') + tag + "\nold\n" + end + "\nafter\n"},
        {"an end tag across a block end",
         tag + "\n" + fill + "\n" + std::string(8, 'g') + end + "\nafter\n"},
        {"a tag right at a block start",
         fill + std::string(22, 'g') + "\n" + tag + "\n" + end + "\n"},
        {"a line too long deep in the file",
         fill + "\n" + std::string(3000, 'a') + "\n" + std::string(1023, 'x') + "\nrest\n"},
        {"1022 characters across block ends, then 1023",
         "a\r\n" + std::string(1022, 'y') + "\r\n" + std::string(1023, 'z') + "\r\n"},
        {"1023 characters as the last line",
         "a\n" + std::string(1022, 'b') + "\n" + std::string(1023, 'c')},
        {"NUL bytes and a tag behind one",
         "a\0b\n"s + std::string(1020, 'n') + "\0" + tag + "\n" + tag + "\n" + end + "\n"},
        {"a lone CR at the end of a CR LF file", fill + "\r\n" + std::string(22, 'q') + "\r"},
        {"a section error behind many plain lines", fill + "\n" + fill + "\n" + tag + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_same_at_every_block_size(c.source, lib);
    }
}

// Random sources in all three conventions: plain lines (some near the limit,
// some with NULs, lone CRs or LFs where they are text, or parts of tags) and
// sections; some end with an error (a line too long, a section never closed).
std::string random_source(std::mt19937& random, const std::string& eol) {
    const char* pieces[] = {"/*", "/* TALV", "TALV:", "*/", "/* /TALV:x"};
    // n must not be 0. That is why the calls below that choose a position in a line pass its size
    // plus one, which also allows an insertion behind the last character.
    auto roll = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    // A fixed first line puts a proper line end near the start of the file, before random content
    // can suggest another convention. It also puts a NUL in every source.
    std::string source = std::string("first\0line", 10) + eol;
    const unsigned lines = 1 + roll(300);
    for (unsigned i = 0; i < lines; ++i) {
        const unsigned kind = roll(100);
        // Of 100 rolls, 8 give a section, 3 a long line and 89 a plain line. A section has zero to
        // two old body lines, and blanks or text around its tags, so the different ways of joining
        // body and tags come up at changing offsets.
        if (kind < 8) {
            source += std::string(roll(3), ' ') + "/* TALV:x. */" + (roll(2) ? " old" : "") + eol;
            for (unsigned k = roll(3); k > 0; --k) {
                source += "old body" + eol;
            }
            source += std::string(roll(3), ' ') + "/* /TALV:x. */" + (roll(2) ? " after" : "");
        } else if (kind < 11) {
            // Gives 1000 to 1022 characters, so the longest is exactly the longest line that still
            // fits. Too long a line comes only from the ending below, or the run would stop early
            // in most rounds.
            source += std::string(1000 + roll(23), 'L');
        } else {
            std::string line(roll(60), 'p');
            // A lone CR or LF is text where it cannot end a line or change the
            // convention chosen from the first 1024 bytes.
            const bool late = source.size() > 1100;
            const unsigned extra = roll(12);
            if (extra < 5) {
                line.insert(roll(static_cast<unsigned>(line.size()) + 1), pieces[extra]);
            } else if (extra == 5) {
                line.insert(roll(static_cast<unsigned>(line.size()) + 1), 1, '\0');
            } else if (extra == 6 && (eol == "\r\n" || (eol == "\n" && late))) {
                // Placed last, so it stands right in front of the line's own end. In a CR LF file
                // that makes CR CR LF; in an LF file it makes a CR LF pair, which is only allowed
                // late, where it can't change the convention. In a CR file it would end the line
                // and is left out.
                line += '\r';
            } else if (extra == 7 && (eol == "\r\n" || (eol == "\r" && late))) {
                // Placed first, right behind the previous line's end. In a CR file the two bytes
                // look like one CR LF, so this too waits until the convention is settled; in an LF
                // file it would just be an empty line.
                line.insert(0, 1, '\n');
            }
            source += line;
        }
        source += eol;
    }
    // Three of the eight values give a special ending: a line one character too long with text
    // behind it, a section never closed, or a last line without a line end. The other five leave
    // the source ending normally.
    const unsigned ending = roll(8);
    if (ending == 0) {
        source += std::string(1023, 'T') + eol + "never read" + eol;
    } else if (ending == 1) {
        source += "/* TALV:x. */" + eol + "old";
    } else if (ending == 2) {
        source += "last line without its line end";
    }
    return source;
}

TEST(MergeFile, RandomSourcesAtEveryBlockSize) {
    // The fixed seed makes a failure repeatable. All rounds draw from this one generator, so the
    // source of a round depends on those before it: to see round 17 again, run from round 0. Sixty
    // rounds give each line end twenty sources.
    std::mt19937 random(1414);
    const std::vector<library_section> lib = {{"x", {"L1", "L2"}}};
    const char* line_ends[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 60; ++round) {
        const std::string source = random_source(random, line_ends[round % 3]);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_same_at_every_block_size(source, lib);
    }
}

// Every row of the comment-style table: a section written in the row's style is
// found and its body replaced, a tag in another style is not, and a section
// added in the style reads back as the same section.
TEST(MergeFile, EveryCommentStyleRoundTrips) {
    std::size_t count = 0;
    const comment_style_row* rows = comment_style_rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        const comment_style_row& row = rows[i];
        SCOPED_TRACE(row.language);
        scan_setup setup;
        setup.begin_remark = row.style.begin_remark;
        setup.end_remark = row.style.end_remark;
        // Brings its own blank, so that a style without an end remark gets a tag line that stops
        // at the dot, such as "// TALV:x.", with nothing trailing.
        const std::string end = setup.end_remark.empty() ? std::string() : " " + setup.end_remark;
        const std::string start_line = setup.begin_remark + " TALV:x." + end;
        const std::string end_line = setup.begin_remark + " /TALV:x." + end;
        // The start tag must not be in the row's own style, so "##" stands in when that style is
        // "@@". In that case the end tag does match the style, but with no section open it is
        // copied like any other text.
        const std::string foreign =
            std::string(setup.begin_remark == "@@" ? "##" : "@@") + " TALV:x.\nold\n@@ /TALV:x.\n";
        const std::string source =
            "before\n" + start_line + "\nold\n" + end_line + "\n" + foreign + "after\n";
        const std::string updated =
            "before\n" + start_line + "\nL1\nL2\n" + end_line + "\n" + foreign + "after\n";
        const scan_outcome r = scan_text(source, {{"x", {"L1", "L2"}}}, setup);
        EXPECT_EQ(r.output, updated);
        EXPECT_EQ(r.count, 1);

        setup.added = {"x"};
        const scan_outcome added = scan_text("after\n", {{"x", {"L1", "L2"}}}, setup);
        EXPECT_EQ(added.output, start_line + "\nL1\nL2\n" + end_line + "\n\nafter\n");
        // Without this the second scan would insert the section once more. It has to find the
        // section written by the first and replace its body with the same lines: the count is 1
        // although not a byte changes.
        setup.added.clear();
        const scan_outcome again = scan_text(added.output, {{"x", {"L1", "L2"}}}, setup);
        EXPECT_EQ(again.output, added.output);
        EXPECT_EQ(again.count, 1);
    }
}

struct insertion_case {
    const char* what;
    std::string source;
    std::vector<std::string> added;
    int kept_lines;
    std::string expected;
};

// Added sections go to the top, behind the lines that stay first and a byte
// order mark, in the order asked, in the source's line ends, followed by one
// empty line when anything follows; the rest of the file is updated as always,
// and an update of the result changes nothing.
TEST(MergeFile, AddedSections) {
    // Section b has no body lines, so its tags end up with one empty line between them, both when
    // it is added and when it is updated later.
    const std::vector<library_section> lib = {{"a", {"A1", "A2"}}, {"b", {}}, {"x", {"X"}}};
    // Holds LF ends, so only rows with an LF source can use it. Rows whose output ends in CR LF or
    // CR spell the section out.
    const std::string a = "/* TALV:a. */\nA1\nA2\n/* /TALV:a. */\n";
    const insertion_case cases[] = {
        {"at the top", "int i;\n", {"a"}, 0, a + "\nint i;\n"},
        // No line end to follow: as for any such file, CR LF.
        {"an empty file", "", {"a"}, 0, "/* TALV:a. */\r\nA1\r\nA2\r\n/* /TALV:a. */\r\n"},
        {"two, in order",
         "int i;\n",
         {"b", "a"},
         0,
         "/* TALV:b. */\n\n/* /TALV:b. */\n" + a + "\nint i;\n"},
        {"behind a kept line", "#!/bin/sh\nint i;\n", {"a"}, 1, "#!/bin/sh\n" + a + "\nint i;\n"},
        {"behind two kept lines",
         "#!/bin/sh\n# coding: utf-8\nx\n",
         {"a"},
         2,
         "#!/bin/sh\n# coding: utf-8\n" + a + "\nx\n"},
        {"the kept line is all",
         "#!/bin/sh",
         {"a"},
         1,
         "#!/bin/sh\r\n" + std::string("/* TALV:a. */\r\nA1\r\nA2\r\n/* /TALV:a. */\r\n")},
        {"CR LF",
         "int i;\r\n",
         {"a"},
         0,
         "/* TALV:a. */\r\nA1\r\nA2\r\n/* /TALV:a. */\r\n\r\nint i;\r\n"},
        {"CR", "int i;\r", {"a"}, 0, "/* TALV:a. */\rA1\rA2\r/* /TALV:a. */\r\rint i;\r"},
        {"byte order mark", "\xEF\xBB\xBFint i;\n", {"a"}, 0, "\xEF\xBB\xBF" + a + "\nint i;\n"},
        {"byte order mark and a kept line",
         "\xEF\xBB\xBF<?xml?>\nx\n",
         {"a"},
         1,
         "\xEF\xBB\xBF<?xml?>\n" + a + "\nx\n"},
        {"the rest is updated",
         "/* TALV:x. */\nold\n/* /TALV:x. */\n",
         {"a"},
         0,
         a + "\n/* TALV:x. */\nX\n/* /TALV:x. */\n"},
        {"a NUL in the first line stays",
         std::string("in\0t;\n", 6),
         {"a"},
         0,
         a + "\n" + std::string("in\0t;\n", 6)},
    };
    for (const insertion_case& c : cases) {
        SCOPED_TRACE(c.what);
        scan_setup setup;
        setup.added = c.added;
        setup.kept_lines = c.kept_lines;
        const scan_outcome r = scan_text(c.source, lib, setup);
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(r.output, c.expected);
        // An added section is at its fixed point at once, an empty body too.
        const scan_outcome again = scan_text(r.output, lib, scan_setup());
        EXPECT_EQ(again.output, r.output);
    }
    scan_setup setup;
    setup.added = {"a"};
    // An inserted section is not a substitution, even though its body comes from the library: the
    // two are counted and printed apart.
    EXPECT_EQ(scan_text("int i;\n", lib, setup).progress,
              "Processing \"F.C\": completed - 0 substitution(s), 1 section(s) inserted\n");
}

// Stray tags are noted with their line numbers wherever the scan meets them:
// outside sections, in an old body, behind a closed tag, in an added section's
// file; the output is the same as without looking for them.
TEST(MergeFile, StrayTags) {
    const std::vector<library_section> lib = {{"a", {"A1"}}};
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        // Small blocks make the scan mix lines taken whole from a block with lines read singly.
        // The line number has to keep step in both, which the thirty plain lines in front put to
        // the test.
        for (const int block_size : {7, 64, default_block_size}) {
            SCOPED_TRACE(std::to_string(eol.size()) + " " + std::to_string(block_size));
            std::string text;
            for (int i = 0; i < 30; ++i) {
                text += "plain line" + eol;
            }
            text += "// TALV:a." + eol + "/* TALV:a. */" + eol + "old // /TALV:a." + eol +
                    "/* /TALV:a. */ TALV:" + eol + "/*TALV:a. */" + eol + "last";
            scan_setup setup;
            setup.block_size = block_size;
            const scan_outcome plain = scan_text(text, lib, setup);
            setup.report_strays = true;
            const scan_outcome r = scan_text(text, lib, setup);
            EXPECT_EQ(r.output, plain.output);
            EXPECT_EQ(r.count, 1);
            const std::vector<std::pair<std::int64_t, bool>> expected = {
                {31, false}, {33, true}, {34, false}, {35, false}};
            std::vector<std::pair<std::int64_t, bool>> found;
            for (const stray_tag& stray : r.strays.kept) {
                found.emplace_back(stray.line, stray.end_form);
            }
            EXPECT_EQ(found, expected);
            EXPECT_EQ(r.strays.count, 4);

            // Lines read before an added section count from the file's first.
            setup.added = {"a"};
            setup.kept_lines = 0;
            const scan_outcome added = scan_text("x\nTALV:\n", lib, setup);
            ASSERT_EQ(added.strays.kept.size(), 1u);
            EXPECT_EQ(added.strays.kept[0].line, 2);
        }
    }
    std::string many;
    // Each line is a stray, five more than are kept. The list stops at its limit and holds the
    // first ones, so its last entry has the limit itself as its line number, while the count goes
    // on to the full total.
    for (std::size_t i = 0; i < stray_lines_kept + 5; ++i) {
        many += "TALV:\n";
    }
    scan_setup setup;
    setup.report_strays = true;
    const scan_outcome r = scan_text(many, lib, setup);
    EXPECT_EQ(r.strays.kept.size(), stray_lines_kept);
    EXPECT_EQ(r.strays.kept.back().line, static_cast<std::int64_t>(stray_lines_kept));
    EXPECT_EQ(r.strays.count, static_cast<std::int64_t>(stray_lines_kept + 5));
}

}  // namespace
}  // namespace talvoren

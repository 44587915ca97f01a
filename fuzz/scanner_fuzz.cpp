// The section scanner on any source: it ends only with a syntax error or an
// overlong line, a source without a start tag comes out line for line, and
// looking for stray tags changes nothing of the scan and finds every line that
// holds one.
#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "library/library.h"
#include "merge/scanner.h"
#include "merge/survey.h"
#include "textio/buffered_writer.h"

using namespace talvoren;
using namespace talvoren::fuzz;

namespace {

const char* const library_text =
    "; sections of the fuzz target\r\n"
    "[a:1]\r\nalpha one\r\n  alpha two  \r\n"
    "[B:1]\r\n"
    "[long:1]\r\nl1\r\n\r\nl3 */\r\n"
    "[a:2]\r\nother version\r\n";

struct remarks {
    const char* begin;
    const char* end;
};
const remarks remark_table[] = {{"/*", "*/"}, {"//", ""}, {";", ""}, {"<!--", "-->"}, {"(*", "*)"}};

// code has a meaning only when ended is true, and substitutions stays 0 then. output is filled in
// both cases, with what was written before the error.
struct merge_result {
    bool ended = false;  // the scan ended in an error
    int code = 0;
    int substitutions = 0;
    std::string output;
};

// Each call writes the source again and uses its own handle, reader and sink, so two runs share
// only the library and the file services. With strays null no stray tags are reported.
merge_result run_merge(memory_file_services& files, library& lib, const section_tags& tags,
                       const std::string& source, int block_size, stray_report* strays = nullptr) {
    const int in = open_text(files, "C:\\SRC.TXT", source);
    line_reader reader;
    init_reader(reader, block_size);
    merge_source src{in, &reader, "SRC.TXT"};
    std::vector<char> line(line_buffer_size);
    merge_result result;
    string_sink sink;
    {
        // The block ends the writer's life before sink.bytes is read; sink is declared outside
        // because it must outlive the writer.
        buffered_writer out(64);
        out.start(sink);
        std::int64_t substitutions = 0;
        if (const status error =
                merge_file(src, out, tags, lib, line.data(), substitutions, nullptr, strays)) {
            result.ended = true;
            result.code = error->code;
        } else {
            result.substitutions = static_cast<int>(substitutions);
        }
    }
    result.output = sink.bytes;
    files.close(in);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_source in(data, size);
    const std::uint8_t choice = in.byte();
    const int block_size = 1 + in.byte() * 5;
    section_tags tags;
    std::string begin;
    if (choice >= 0xf0) {
        begin = in.until('\n');
        tags.end_remark = in.until('\n');
    } else {
        // choice 7 gives 7 % 5 = 2, the ";" remark with an empty end.
        const remarks& r = remark_table[choice % (sizeof remark_table / sizeof remark_table[0])];
        begin = r.begin;
        tags.end_remark = r.end;
    }
    tags.end_remark = tags.end_remark.substr(0, tags.end_remark.find('\0'));
    tags.start_tag = begin + " TALV:";
    // The slash keeps the start tag from being found inside an end tag, so a line with only ";
    // /TALV:" leaves a source untagged.
    tags.end_tag = begin + " /TALV:";
    const std::string source = in.rest();

    memory_file_services files;
    files.write_file("C:\\LIB.INI", library_text);
    fs_override use(&files);
    library lib;
    // A null status means success. The library is opened once and serves both runs below.
    check(!open_library(fs(), "C:\\LIB.INI", "1", '[', ']', lib), "the fixed library did not open");

    const merge_result first = run_merge(files, lib, tags, source, block_size);
    check(!first.ended || first.code == exit_syntax_error || first.code == exit_string_too_long,
          "the scan ended with a code other than 3 or 4");

    stray_report strays;
    const merge_result looked = run_merge(files, lib, tags, source, block_size, &strays);
    check(looked.ended == first.ended && looked.code == first.code &&
              looked.substitutions == first.substitutions && looked.output == first.output,
          "looking for stray tags changed the scan");

    const int convention = reference_convention(source);
    const std::vector<reference_line> lines = reference_lines(source, convention, line_buffer_size);
    // A scan that ended early never saw the later lines, so a list built from all lines would
    // expect too much.
    if (!first.ended) {
        std::vector<stray_tag> expected;
        std::int64_t number = 0;
        for (const reference_line& line : lines) {
            ++number;
            bool end_form = false;
            // end_form starts as false for each line, so no answer carries over from the line
            // before. Once stray_lines_kept entries are held, further lines are counted but not
            // expected in the report.
            if (has_stray_tag(line.text.substr(0, line.text.find('\0')), tags, end_form) &&
                expected.size() < stray_lines_kept) {
                expected.push_back(stray_tag{number, end_form});
            }
        }
        // Must come before the loop, which indexes strays.kept by the size of expected.
        check(strays.kept.size() == expected.size(), "stray tags missed or found twice");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            check(strays.kept[i].line == expected[i].line &&
                      strays.kept[i].end_form == expected[i].end_form,
                  "a stray tag on the wrong line");
        }
    }
    bool tagged = false;
    for (const reference_line& line : lines) {
        // Only the text before the first NUL counts, so a start tag behind a NUL does not make the
        // source tagged.
        tagged = tagged || line.text.substr(0, line.text.find('\0')).find(tags.start_tag) !=
                               std::string::npos;
    }
    if (!tagged) {
        // Line for line, up to an overlong line, which ends the run with code 4.
        std::string expected;
        bool too_long = false;
        for (const reference_line& line : lines) {
            // The lines before the overlong one stay in expected: a run that fails with code 4
            // must still have written them.
            if (line.result == read_too_long) {
                too_long = true;
                break;
            }
            // The whole text is expected, bytes behind a NUL included, although the tag search
            // stops there. A last line without a line end gains one: "a\nb" must come out as
            // "a\nb\n".
            expected += line.text;
            expected += line_end_bytes(static_cast<line_convention>(convention));
        }
        check(first.ended == too_long, "an untagged source ended the run wrongly");
        check(!first.ended || first.code == exit_string_too_long, "untagged: code is not 4");
        check(first.substitutions == 0, "substitutions in an untagged source");
        check(first.output == expected, "an untagged source did not come out line for line");
        return 0;
    }
    return 0;
}

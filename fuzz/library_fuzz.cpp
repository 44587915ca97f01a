// The library index and lookup: every entry's body starts behind a header line
// of its id and version and runs until a line that closes it; a lookup finds
// the first entry of an id in any letter case; a body copy gives the body's
// lines as the reference splitter reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "library/library.h"
#include "textio/buffered_writer.h"

using namespace talvoren;
using namespace talvoren::fuzz;

namespace {

const char* const library_path = "C:\\LIB.INI";

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The line as the index reads it: up to its first NUL, trailing blanks dropped.
std::string index_text(const std::string& line) {
    std::string text = line.substr(0, line.find('\0'));
    // On a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    return text.erase(text.find_last_not_of(' ') + 1);
}

// Expects text from index_text, so that back() is the last character that is not a blank. With '['
// and ']', "  [x]" closes a body and "[x] y" does not.
bool closes_body(const std::string& text, char prefix, char suffix) {
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string::npos && text[first] == prefix && text.back() == suffix;
}

// Walks in index order, so of several entries with one id the first wins. The result points into
// lib.section_index.
const lib_entry* linear_find(const library& lib, const std::string& id) {
    for (const lib_entry& entry : lib.section_index) {
        if (lower(entry.id) == lower(id))
            return &entry;
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_source in(data, size);
    // One byte steers three things: values from 0xf0 take the delimiters from the input, bit 0
    // goes to add_drive, and the upper four bits give the writer 1 to 16. 0x35 keeps the brackets,
    // passes true and gives 4.
    const std::uint8_t delimiters = in.byte();
    char header_prefix = '[';
    char header_suffix = ']';
    if (delimiters >= 0xf0) {
        header_prefix = static_cast<char>(in.byte());
        header_suffix = static_cast<char>(in.byte());
    }
    const std::string version = in.until('\n');
    const std::string probe = in.until('\n');
    const std::string bytes = in.rest();

    memory_file_services files;
    files.add_drive('C', (delimiters & 1) != 0);
    files.write_file(library_path, bytes);
    fs_override use(&files);

    library lib;
    if (const status error =
            open_library(fs(), library_path, version, header_prefix, header_suffix, lib)) {
        // A refused library is a normal outcome as long as the code is one of these two; there is
        // no index to check then.
        check(error->code == exit_bad_parameters || error->code == exit_string_too_long,
              "indexing ended with a code other than 1 or 4");
        return 0;
    }
    check(!lib.section_index.empty(), "an empty index was returned");

    const std::vector<reference_line> lines =
        reference_lines(bytes, reference_convention(bytes), line_buffer_size);
    const std::string key = make_version_key(version, header_suffix);
    const char prefix = header_prefix;
    for (const lib_entry& entry : lib.section_index) {
        // The header is the line whose end is the body's start.
        std::size_t header = 0;
        // Offsets grow from line to line, so at most one line fits. In "[a:1]\r\nx" the header's
        // next_offset is 7, which must be the body_offset of a.
        while (header < lines.size() && lines[header].next_offset != entry.body_offset)
            ++header;
        check(header < lines.size(), "a body does not start behind a line");
        const std::string text = index_text(lines[header].text);
        const std::size_t first = text.find_first_not_of(' ');
        check(first != std::string::npos && text[first] == prefix, "header lacks the prefix");
        // Relies on the check above: first is a real position, so first + 1 is at most the text's
        // size and compare cannot throw. A header too short for id and key compares unequal.
        check(text.compare(first + 1, entry.id.size() + key.size(), entry.id + key) == 0,
              "header does not hold id and version key");
        check(entry.body_lines >= 0, "negative line count");
        // One past the last body line. The sign was checked first, because a negative count would
        // wrap in the cast.
        const std::size_t body_end = header + 1 + static_cast<std::size_t>(entry.body_lines);
        check(body_end <= lines.size(), "body counted past the library's end");
        for (std::size_t i = header + 1; i < body_end; ++i) {
            check(!closes_body(index_text(lines[i].text), prefix, header_suffix),
                  "a body holds a closing line");
        }
        // Together with the loop above this fixes body_lines exactly: a count too large would take
        // in a closing line, one too small would stop at a line that closes nothing.
        check(body_end == lines.size() ||
                  closes_body(index_text(lines[body_end].text), prefix, header_suffix),
              "a body ends before a line that does not close it");

        // The probe is free input and may match no entry; both lookups must then give null.
        // Pointers are compared, so an equal duplicate further down the index does not pass.
        for (const std::string& id : {entry.id, lower(entry.id), probe}) {
            check(find_section(lib, id) == linear_find(lib, id), "lookup differs from a walk");
        }

        std::string expected;
        for (std::size_t i = header + 1; i < body_end; ++i) {
            // Line ends stand between lines and not behind the last: x and y give "x\r\ny", an
            // empty body gives nothing.
            if (i > header + 1)
                expected += "\r\n";
            // Cut at the first NUL like index_text, but trailing blanks stay, since a copy must
            // keep them.
            expected += lines[i].text.substr(0, lines[i].text.find('\0'));
        }
        string_sink sink;
        {
            buffered_writer out(1 + (delimiters >> 4));
            out.start(sink);
            std::vector<char> buffer(line_buffer_size);
            check(copy_section_body(lib, entry, out, "\r\n", buffer.data()) == 0,
                  "a body copy failed");
            out.flush();
        }
        check(sink.bytes == expected, "copied body differs from the reference");
    }
    return 0;
}

#include "driver/run.h"

#include <string>
#include <vector>

#include "driver/command_tail.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "fs/buffered_writer.h"
#include "fs/file_services.h"
#include "fs/file_spec.h"
#include "library/library.h"
#include "merge/output_files.h"
#include "merge/scanner.h"
#include "merge/tags.h"
#include "textio/line_reader.h"

namespace talvoren {

namespace {

// A destination relative to its drive's current directory ("C:OUT\") is made to
// start at the root once, so that the outputs' paths do not ask for the current
// directory again for every file. It names the same directory.
void anchor_destination(run_options& options) {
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
    if (fs().current_directory(letter - 'A' + 1, current) != 0) {
        return;
    }
    std::string anchored = destination.substr(0, 2) + "\\" + current;
    if (!current.empty())
        anchored += '\\';
    destination = anchored + destination.substr(2);
}

}  // namespace

int run_talvoren(int argc, const char* const* argv) {
    return run_command_tail(build_command_tail(argc, argv));
}

int run_command_tail(const std::string& tail) {
    const std::vector<std::string> words = split_command_tail(tail);
    const int arg_count = static_cast<int>(words.size());
    show_usage(arg_count);

    run_options options;
    options.spec = words[1];
    parse_options(words, options);
    anchor_destination(options);

    library lib = open_library(options);

    file_list files = expand_file_spec(options.spec, options.no_lfn_matching);
    const bool output_lfn = set_output_drive(options, files);

    // One source reader and one line buffer serve every file of the run.
    line_reader source_reader;
    init_reader(source_reader);
    std::vector<char> line_buffer(line_buffer_size);

    for (file_entry& entry : files.entries) {
        file_pair pair = open_file_pair(entry, files, options, output_lfn);
        section_tags tags = prepare_tags(entry, options);
        merge_source source{pair.source_handle, &source_reader, pair.message_name};
        int substitutions = 0;
        {
            buffered_writer out(pair.output_handle, pair.output_name);
            substitutions = merge_file(source, out, tags, lib, line_buffer.data());
        }
        commit_file(pair, substitutions, files, options);
        // The entry's names are no longer needed.
        entry = file_entry();
    }
    return exit_ok;
}

}  // namespace talvoren

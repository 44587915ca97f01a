#include "merge/file_job.h"

#include <utility>

#include "base/fatal.h"
#include "fs/file_services.h"
#include "merge/scanner.h"

namespace talvoren {

file_job::file_job(library& lib, remark_options remarks, output_policy& policy,
                   progress_sink& progress)
    : lib_(lib),
      remarks_(std::move(remarks)),
      policy_(policy),
      progress_(progress),
      line_buffer_(line_buffer_size) {
    init_reader(reader_);
}

void file_job::run(const std::string& source_dir, const file_entry& entry,
                   const std::string& message_name) {
    source_file source;
    source.directory = source_dir;
    source.path = source_dir + entry.short_name;
    source.short_name = entry.short_name;
    source.long_name = entry.long_name;
    source.subdir_short = entry.subdir_short;
    source.subdir_long = entry.subdir_long;
    source.message_name = message_name;
    source.handle = fs().open(source.path, open_read | share_deny_write | open_binary, 0);
    // How the source stood when opened: before its replace or the end of its copy
    // it must still stand so, or another program changed it while it was read.
    if (source.handle < 0 || fs().get_file_stamp(source.handle, source.opened) != 0) {
        progress_.file_failed();
        fatal(exit_io_error, "could not open file \"%s\"", source.message_name.c_str());
    }
    writer_.start(policy_.open_output(source));
    const section_tags tags = prepare_tags(source.short_name, remarks_);

    progress_.file_started(source.message_name);
    merge_source scanned{source.handle, &reader_, source.message_name};
    file_report report;
    report.substitutions = merge_file(scanned, writer_, tags, lib_, line_buffer_.data(), progress_);
    source.read_size = reader_.at_end ? reader_.file_pos : -1;
    policy_.output_produced(source, report);
    progress_.file_completed(report);

    policy_.close_output(source, report);
    // Only read from: nothing of it can be lost by a failing close.
    fs().close(source.handle);
    source.handle = -1;
    policy_.commit(source, report);
    progress_.file_committed();
}

}  // namespace talvoren

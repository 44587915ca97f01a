#include "merge/in_place_policy.h"

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

in_place_policy::in_place_policy(file_services& files, flush_list* flush)
    : files_(files), flush_(flush), output_(files) {}

status in_place_policy::open_output(const source_file& source, byte_sink*& sink) {
    // The temporary file is the tool's own name: nothing found there is written
    // into or followed, and its text is readable by no one else while it is
    // written; it takes the source's permissions when it replaces it.
    if (!output_.create(source.file.directory + temporary_name, temporary_name,
                        source.file.output.lfn, open_temporary)) {
        return could_not_write(temporary_name);
    }
    sink = &output_;
    return std::nullopt;
}

// Without substitutions the temporary file is removed and nothing is written.
status in_place_policy::output_produced(const source_file&, file_report& report) {
    report.writes = report.substitutions > 0;
    return std::nullopt;
}

// The temporary file stays open, its lock held, until it has taken the source's
// name or is deleted: no other run can take the name over between.
status in_place_policy::close_output(const source_file&, const file_report&) {
    return std::nullopt;
}

status in_place_policy::commit(const source_file& source, const file_report& report) {
    if (report.substitutions == 0) {
        if (files_.delete_file(output_.path) != 0) {
            return update_failed(source);
        }
        return output_.close();
    }
    // A source that changed while it was read gives no new text.
    if (!read_as_opened(source)) {
        files_.delete_file(output_.path);
        return update_failed(source);
    }
    if (status error = output_.flush_data(flush_)) {
        return error;
    }
    // The new text takes the source's name in one step, only while that name
    // holds the file opened as the source, unchanged; on failure the source stays
    // as it was, attributes included, and the new text stays in the temporary file
    // (unless the source was not the file opened: then it is removed). The
    // replaced file is not read-only, as a new one.
    if (files_.replace_file(output_.handle(), output_.path, source.file.path, &source.opened) !=
        0) {
        return update_failed(source);
    }
    if (flush_ != nullptr) {
        flush_->changed(source.file.path, source.file.message_name);
    }
    return output_.close();
}

}  // namespace talvoren

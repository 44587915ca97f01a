#include "merge/destination_policy.h"

#include <utility>

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

destination_policy::destination_policy(file_services& files, std::string destination,
                                       flush_list* flush, destination_tree* tree)
    : files_(files),
      destination_(std::move(destination)),
      flush_(flush),
      own_tree_(tree == nullptr ? std::make_unique<destination_tree>(files, destination_)
                                : nullptr),
      tree_(tree == nullptr ? *own_tree_ : *tree),
      output_(files) {}

status destination_policy::open_output(const source_file& source, byte_sink*& sink) {
    const output_target& target = source.file.output;
    const std::string& name = target.name;
    // A file from a directory below the pattern's goes to the same place below
    // the destination, reached from the directories held there.
    const int dir = output_directory(tree_, source);
    // A new output gets the permissions of a copy of its source before any of
    // the text is written.
    if (!output_.create_in(dir, name, target.lfn, open_private, source.handle)) {
        return could_not_write(name);
    }
    // Its path only names its directory for the flush at the end, which writes
    // nothing there.
    output_.path = target.directory + name;
    sink = &output_;
    return std::nullopt;
}

status destination_policy::close_output(const source_file& source, const file_report& report) {
    // A copy of a source that another program changed while it was read may mix
    // its old and new text: the run ends before it is dated or closed.
    if (!unchanged_since_open(files_, source)) {
        return update_failed(source);
    }
    if (status error = output_.flush_data(flush_)) {
        return error;
    }
    if (flush_ != nullptr) {
        flush_->changed(output_.path, output_.name);
    }
    if (report.substitutions > 0) {
        return output_.close();
    }
    // The unchanged copy carries the source's last-write time, set after the last
    // write to the output.
    file_time time;
    if (files_.get_file_time(source.handle, time) != 0) {
        return update_failed(source);
    }
    // Through the handle, so that a link put at the name after the close cannot
    // send the date to another file.
    if (files_.set_file_time(output_.handle(), time) != 0) {
        return update_failed(source);
    }
    return output_.close();
}

status destination_policy::commit(const source_file&, const file_report&) { return std::nullopt; }

}  // namespace talvoren

#include "merge/check_policy.h"

#include <utility>

#include "base/fatal.h"
#include "base/run_error.h"
#include "diff/unified_diff.h"
#include "fs/dos/diff_path.h"
#include "fs/file_services.h"
#include "merge/output_files.h"

namespace talvoren {

check_policy::check_policy(file_services& files, bool has_destination, std::string destination,
                           progress_sink& progress, bool changed_only, destination_tree* tree)
    : files_(files),
      has_destination_(has_destination),
      destination_(std::move(destination)),
      progress_(progress),
      own_tree_(tree == nullptr ? std::make_unique<destination_tree>(files, destination_)
                                : nullptr),
      tree_(tree == nullptr ? *own_tree_ : *tree),
      compared_(files),
      changed_only_(changed_only) {}

status check_policy::check_temporary(const std::string& directory) {
    // Once made in a directory, the temporary file has replaced what was there:
    // the next file of that directory finds the name free.
    if (directory == temporary_checked_) {
        return std::nullopt;
    }
    temporary_checked_ = directory;
    const std::string path = directory + temporary_name;
    if (output_blocked(files_, path, output_lfn_, true)) {
        return could_not_write(temporary_name);
    }
    int found = -1;
    const int dir = files_.open_directory(directory);
    const existing_output existing =
        dir < 0 ? existing_output::missing
                : open_existing_output(files_, dir, temporary_name, output_lfn_, false, found);
    if (dir >= 0) {
        files_.close_directory(dir);
    }
    switch (existing) {
        case existing_output::held:
        case existing_output::linked:
            return could_not_write(temporary_name);
        case existing_output::opened: {
            files_.close(found);
            std::string long_path;
            if (files_.get_long_path(path, long_path) == 0) {
                replaced_leftovers_.insert(long_path);
            }
            break;
        }
        case existing_output::missing:
            break;
    }
    return std::nullopt;
}

status check_policy::open_output(const source_file& source, byte_sink*& sink) {
    std::string message_name;
    output_lfn_ = source.file.output.lfn;
    name_ = source.file.output.name;
    directory_ = source.file.output.directory;
    if (has_destination_) {
        message_name = name_;
        const std::string path = directory_ + name_;
        // A missing directory on the way holds no file to compare.
        const int dir = output_directory(tree_, source);
        existing_output found = existing_output::missing;
        if (dir >= 0) {
            found = open_existing_output(files_, dir, name_, output_lfn_, false, existing_);
        }
        if (found == existing_output::opened) {
            owned_existing_ = owned_handle(files_, existing_);
        }
        switch (found) {
            case existing_output::held:
            case existing_output::linked:
                return could_not_write(name_);
            case existing_output::missing:
                existing_ = -1;
                if (output_blocked(files_, path, output_lfn_, false)) {
                    return could_not_write(name_);
                }
                break;
            case existing_output::opened:
                if (output_read_only(files_, path, output_lfn_)) {
                    owned_existing_.reset();
                    existing_ = -1;
                    return could_not_write(name_);
                }
                break;
        }
    } else {
        message_name = source.file.message_name;
        // A leftover of the temporary name that an earlier file's temporary file
        // replaced is gone when the run comes to it.
        std::string long_path;
        if (!replaced_leftovers_.empty() &&
            files_.get_long_path(source.file.path, long_path) == 0 &&
            replaced_leftovers_.count(long_path) != 0) {
            return make_error(exit_io_error, "could not open file \"%s\"",
                              source.file.message_name.c_str());
        }
        if (!changed_only_) {
            if (status error = check_temporary(directory_)) {
                return error;
            }
        }
        // The scan's own handle: both read it by offset, so neither moves the other.
        existing_ = source.handle;
    }
    equal_prefix_ = 0;
    new_tail_.clear();
    stream_.reset();
    compared_.start(existing_, message_name, *this);
    sink = &compared_;
    return std::nullopt;
}

status check_policy::diverged(std::int64_t equal_prefix) {
    // Writing only what changed, the run makes its temporary file here, beside a
    // file that differs.
    if (changed_only_ && existing_ >= 0) {
        if (status error = check_temporary(directory_)) {
            return error;
        }
    }
    equal_prefix_ = equal_prefix;
    return std::nullopt;
}

// A read of the old text that fails while the diff is streamed ends that text
// for the diff; the failure is the compared output's, returned after.
status check_policy::put_after(const char* data, std::size_t size) {
    if (stream_ != nullptr) {
        stream_->put_new(data, size);
        return compared_.read_failure();
    }
    new_tail_.append(data, size);
    if (static_cast<std::uint64_t>(equal_prefix_) + new_tail_.size() > whole_text_budget) {
        start_stream();
    }
    return compared_.read_failure();
}

std::size_t check_policy::read(std::uint64_t offset, char* out, std::size_t size) {
    return compared_.read_existing_some(static_cast<std::int64_t>(offset), out, size);
}

diff_names check_policy::header_names() const {
    // In place a link is replaced at the file it leads to; a destination's
    // outputs are never written through one.
    return diff_names_for(
        path_from_current_directory(files_, directory_, name_, !has_destination_));
}

void check_policy::start_stream() {
    const diff_names names = header_names();
    diff_file file;
    file.old_name = names.old_name;
    file.new_name = names.new_name;
    file.old_missing = existing_ < 0;
    old_text_source& source = *this;
    stream_ = std::make_unique<stream_diff>(source, static_cast<std::uint64_t>(equal_prefix_), file,
                                            diff_);
    stream_->put_new(new_tail_.data(), new_tail_.size());
    std::string().swap(new_tail_);
}

status check_policy::output_produced(const source_file&, file_report& report) {
    // In place, a file without substitutions is left untouched by a run.
    const bool in_place_untouched = !has_destination_ && report.substitutions == 0;
    bool found_different = false;
    if (status error = compared_.finish(found_different)) {
        return error;
    }
    const bool differs = found_different && !in_place_untouched;
    report.writes = differs;
    report.unchanged = !differs && !in_place_untouched;
    status error;
    if (differs) {
        ++files_that_differ_;
        error = make_diff();
    } else if (stream_ != nullptr) {
        std::string().swap(diff_);
    }
    stream_.reset();
    std::string().swap(new_tail_);
    return error;
}

status check_policy::make_diff() {
    // Both texts are held only while they fit the budget together: a new text
    // past it, or a byte of the old one at the rest of it, says they do not.
    const std::uint64_t new_size = static_cast<std::uint64_t>(equal_prefix_) + new_tail_.size();
    char probe = 0;
    if (stream_ == nullptr &&
        (new_size > whole_text_budget ||
         compared_.read_existing_some(static_cast<std::int64_t>(whole_text_budget - new_size),
                                      &probe, 1) == 1)) {
        start_stream();
    }
    if (stream_ != nullptr) {
        stream_->finish();
        return compared_.read_failure();
    }
    if (status error = compared_.read_failure()) {
        return error;
    }
    std::string old_text;
    if (status error = compared_.append_existing(old_text)) {
        return error;
    }
    std::string new_text = old_text.substr(0, static_cast<std::size_t>(equal_prefix_));
    new_text += new_tail_;
    std::string().swap(new_tail_);
    const diff_names names = header_names();
    diff_file file;
    file.old_name = names.old_name;
    file.new_name = names.new_name;
    file.old_text = old_text;
    file.new_text = new_text;
    file.old_missing = existing_ < 0;
    diff_options options;
    options.trailer = &trailer_;
    append_unified_diff(file, diff_, options);
    return std::nullopt;
}

// Only read from: nothing of it can be lost by a failing close.
status check_policy::close_output(const source_file&, const file_report&) {
    owned_existing_.reset();
    existing_ = -1;
    return std::nullopt;
}

status check_policy::commit(const source_file&, const file_report&) {
    if (!diff_.empty()) {
        progress_.show_text(diff_);
        std::string().swap(diff_);
    }
    return std::nullopt;
}

}  // namespace talvoren

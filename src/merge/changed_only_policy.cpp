#include "merge/changed_only_policy.h"

#include <algorithm>
#include <utility>

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"
#include "merge/read_ahead.h"

namespace talvoren {

namespace {

constexpr std::size_t copy_capacity = 256 * 1024;

}  // namespace

changed_only_policy::changed_only_policy(file_services& files, bool has_destination,
                                         std::string destination, flush_list* flush,
                                         destination_tree* tree)
    : files_(files),
      has_destination_(has_destination),
      destination_(std::move(destination)),
      flush_(flush),
      own_tree_(tree == nullptr ? std::make_unique<destination_tree>(files, destination_)
                                : nullptr),
      tree_(tree == nullptr ? *own_tree_ : *tree),
      new_copies_(files, destination_, flush, &tree_),
      compared_(files),
      temporary_(files) {}

status changed_only_policy::open_output(const source_file& source, byte_sink*& sink) {
    temporary_made_ = false;
    known_same_ = false;
    std::string message_name = source.file.message_name;
    source_name_ = source.file.message_name;
    output_lfn_ = source.file.output.lfn;
    if (has_destination_) {
        const std::string& name = source.file.output.name;
        target_dir_ = output_directory(tree_, source);
        target_name_ = name;
        // Only for the flush at the end, which writes nothing there.
        target_path_ = source.file.output.directory + name;
        message_name = name;
        existing_output found = existing_output::missing;
        if (target_dir_ >= 0) {
            found = open_existing_output(files_, target_dir_, name, output_lfn_, true, existing_);
        }
        if (found == existing_output::opened) {
            owned_existing_ = owned_handle(files_, existing_);
        }
        switch (found) {
            case existing_output::held:
            case existing_output::linked:
                return could_not_write(name);
            case existing_output::missing:
                road_ = road::new_copy;
                return new_copies_.open_output(source, sink);
            case existing_output::opened:
                road_ = road::existing_copy;
                if (files_.get_file_stamp(existing_, existing_stamp_) != 0) {
                    return could_not_write(name);
                }
                break;
        }
    } else {
        road_ = road::in_place;
        target_dir_ = -1;
        existing_stamp_ = source.opened;
        target_path_ = source.file.path;
        temporary_dir_ = source.file.directory;
        // The scan's own handle: both read it by offset, so neither moves the other.
        existing_ = source.handle;
    }
    known_same_ = compared_ahead(source);
    if (known_same_) {
        sink = &discard_;
        return std::nullopt;
    }
    compared_.start(existing_, message_name, *this);
    sink = &compared_;
    return std::nullopt;
}

bool changed_only_policy::compared_ahead(const source_file& source) const {
    if (source.ahead == nullptr || !source.ahead->same_as_compared || existing_ < 0) {
        return false;
    }
    // In place the job found the source as it was read ahead; the
    // destination's file must be the one compared, as it stood then.
    return road_ == road::in_place || existing_stamp_ == source.ahead->compared;
}

// From the first difference on the output is written after all: the temporary
// file takes the equal prefix, read back from the file compared with.
status changed_only_policy::diverged(std::int64_t equal_prefix) {
    const bool made =
        road_ == road::existing_copy
            ? temporary_.create_in(target_dir_, temporary_name, output_lfn_, open_temporary)
            : temporary_.create(temporary_dir_ + temporary_name, temporary_name, output_lfn_,
                                open_temporary);
    if (!made) {
        return could_not_write(temporary_name);
    }
    temporary_made_ = true;
    if (!copy_buffer_) {
        copy_buffer_.reset(new char[copy_capacity]);
    }
    for (std::int64_t at = 0; at < equal_prefix;) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::int64_t>(equal_prefix - at, static_cast<std::int64_t>(copy_capacity)));
        bool complete = false;
        if (status error = compared_.read_existing(at, copy_buffer_.get(), piece, complete)) {
            return error;
        }
        if (!complete) {
            // Another program cut the file while it was compared.
            temporary_made_ = false;
            if (road_ == road::existing_copy) {
                files_.delete_in(target_dir_, temporary_name);
            } else {
                files_.delete_file(temporary_.path);
            }
            return make_error(exit_io_error, "could not update file \"%s\"", source_name_.c_str());
        }
        if (status error = temporary_.put(copy_buffer_.get(), piece)) {
            return error;
        }
        at += static_cast<std::int64_t>(piece);
    }
    return std::nullopt;
}

status changed_only_policy::put_after(const char* data, std::size_t size) {
    return temporary_.put(data, size);
}

status changed_only_policy::output_produced(const source_file& source, file_report& report) {
    if (road_ == road::new_copy) {
        return new_copies_.output_produced(source, report);
    }
    if (road_ == road::in_place && report.substitutions == 0) {
        // Left untouched as by any run; a difference (a last line end the scan
        // adds) is not looked for.
        report.writes = false;
        return std::nullopt;
    }
    bool differs = false;
    if (known_same_) {
        known_same_ = false;
    } else if (status error = compared_.finish(differs)) {
        return error;
    }
    report.writes = differs;
    report.unchanged = !differs;
    return std::nullopt;
}

status changed_only_policy::close_output(const source_file& source, const file_report& report) {
    if (road_ == road::new_copy) {
        return new_copies_.close_output(source, report);
    }
    // Only read from: nothing of it can be lost by a failing close. It is closed
    // before the commit replaces the file it names.
    owned_existing_.reset();
    existing_ = -1;
    // A copy of a source that another program changed while it was read may mix
    // its old and new text: it replaces nothing.
    if (road_ == road::existing_copy && temporary_made_ && !unchanged_since_open(files_, source)) {
        temporary_made_ = false;
        files_.delete_in(target_dir_, temporary_name);
        return update_failed(source);
    }
    if (road_ == road::existing_copy && temporary_made_ && report.substitutions == 0) {
        // A copy without substitutions carries the source's last-write time, set
        // after the last write; the replace keeps it.
        file_time time;
        if (files_.get_file_time(source.handle, time) != 0 ||
            files_.set_file_time(temporary_.handle(), time) != 0) {
            return update_failed(source);
        }
    }
    return std::nullopt;
}

status changed_only_policy::commit(const source_file& source, const file_report& report) {
    if (road_ == road::new_copy) {
        return new_copies_.commit(source, report);
    }
    if (!temporary_made_) {
        return std::nullopt;
    }
    temporary_made_ = false;
    // As in place: the new text takes the file's name in one step, or, where a
    // run would leave the source untouched, the temporary file goes.
    const bool replace = road_ == road::existing_copy || report.substitutions > 0;
    if (!replace) {
        if (files_.delete_file(temporary_.path) != 0) {
            return update_failed(source);
        }
        return temporary_.close();
    }
    // A source that changed while it was read gives no new text.
    if (road_ == road::in_place && !read_as_opened(source)) {
        files_.delete_file(temporary_.path);
        return update_failed(source);
    }
    if (status error = temporary_.flush_data(flush_)) {
        return error;
    }
    // Only while the name still holds the file compared with, as it was then; in
    // the destination from its held directory, never through a link.
    const int replaced = road_ == road::existing_copy
                             ? files_.replace_in(temporary_.handle(), target_dir_, temporary_name,
                                                 target_name_, &existing_stamp_)
                             : files_.replace_file(temporary_.handle(), temporary_.path,
                                                   target_path_, &existing_stamp_);
    if (replaced != 0) {
        return update_failed(source);
    }
    if (flush_ != nullptr) {
        flush_->changed(target_path_, source.file.message_name);
    }
    return temporary_.close();
}

}  // namespace talvoren

#include "merge/changed_only_policy.h"

#include <algorithm>
#include <utility>

#include "base/fatal.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

constexpr std::size_t copy_capacity = 256 * 1024;

}  // namespace

changed_only_policy::changed_only_policy(bool has_destination, std::string destination,
                                         bool output_lfn, bool spec_lfn, progress_sink& progress,
                                         flush_list* flush, destination_tree* tree)
    : has_destination_(has_destination),
      destination_(std::move(destination)),
      output_lfn_(output_lfn),
      spec_lfn_(spec_lfn),
      progress_(progress),
      flush_(flush),
      own_tree_(tree == nullptr ? std::make_unique<destination_tree>(destination_) : nullptr),
      tree_(tree == nullptr ? *own_tree_ : *tree),
      new_copies_(destination_, output_lfn, spec_lfn, progress, flush, &tree_),
      compared_(progress),
      temporary_(progress) {}

byte_sink& changed_only_policy::open_output(const source_file& source) {
    temporary_made_ = false;
    owns_existing_ = true;
    std::string message_name = source.message_name;
    source_name_ = source.message_name;
    if (has_destination_) {
        const std::string& name = destination_name(source, spec_lfn_, output_lfn_);
        target_dir_ = output_directory(tree_, source, spec_lfn_, output_lfn_);
        target_name_ = name;
        // Only for the flush at the end, which writes nothing there.
        target_path_ = destination_ + destination_subdir(source, spec_lfn_, output_lfn_) + name;
        message_name = name;
        existing_output found = existing_output::missing;
        if (target_dir_ >= 0) {
            found = open_existing_output(target_dir_, name, output_lfn_, true, existing_);
        }
        switch (found) {
            case existing_output::held:
            case existing_output::linked:
                could_not_write(progress_, name);
            case existing_output::missing:
                road_ = road::new_copy;
                return new_copies_.open_output(source);
            case existing_output::opened:
                road_ = road::existing_copy;
                if (fs().get_file_stamp(existing_, existing_stamp_) != 0) {
                    could_not_write(progress_, name);
                }
                break;
        }
    } else {
        road_ = road::in_place;
        target_dir_ = -1;
        existing_stamp_ = source.opened;
        target_path_ = source.path;
        temporary_dir_ = source.directory;
        // The scan's own handle: both read it by offset, so neither moves the other.
        existing_ = source.handle;
        owns_existing_ = false;
    }
    compared_.start(existing_, message_name, *this);
    return compared_;
}

// From the first difference on the output is written after all: the temporary
// file takes the equal prefix, read back from the file compared with.
void changed_only_policy::diverged(std::int64_t equal_prefix) {
    const bool made =
        road_ == road::existing_copy
            ? temporary_.create_in(target_dir_, temporary_name, output_lfn_, open_temporary)
            : temporary_.create(temporary_dir_ + temporary_name, temporary_name, output_lfn_,
                                open_temporary);
    if (!made) {
        could_not_write(progress_, temporary_name);
    }
    temporary_made_ = true;
    if (!copy_buffer_) {
        copy_buffer_.reset(new char[copy_capacity]);
    }
    for (std::int64_t at = 0; at < equal_prefix;) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::int64_t>(equal_prefix - at, static_cast<std::int64_t>(copy_capacity)));
        if (!compared_.read_existing(at, copy_buffer_.get(), piece)) {
            // Another program cut the file while it was compared.
            temporary_made_ = false;
            if (road_ == road::existing_copy) {
                fs().delete_in(target_dir_, temporary_name);
            } else {
                fs().delete_file(temporary_.path);
            }
            progress_.file_failed();
            fatal(exit_io_error, "could not update file \"%s\"", source_name_.c_str());
        }
        temporary_.put(copy_buffer_.get(), piece);
        at += static_cast<std::int64_t>(piece);
    }
}

void changed_only_policy::put_after(const char* data, std::size_t size) {
    temporary_.put(data, size);
}

void changed_only_policy::output_produced(const source_file& source, file_report& report) {
    if (road_ == road::new_copy) {
        new_copies_.output_produced(source, report);
        return;
    }
    if (road_ == road::in_place && report.substitutions == 0) {
        // Left untouched as by any run; a difference (a last line end the scan
        // adds) is not looked for.
        report.writes = false;
        return;
    }
    const bool differs = compared_.finish();
    report.writes = differs;
    report.unchanged = !differs;
}

void changed_only_policy::update_failed(const source_file& source) {
    progress_.file_failed();
    fatal(exit_io_error, "could not update file \"%s\"", source.message_name.c_str());
}

void changed_only_policy::close_output(const source_file& source, const file_report& report) {
    if (road_ == road::new_copy) {
        new_copies_.close_output(source, report);
        return;
    }
    // Only read from: nothing of it can be lost by a failing close. It is closed
    // before the commit replaces the file it names.
    if (owns_existing_) {
        fs().close(existing_);
    }
    existing_ = -1;
    // A copy of a source that another program changed while it was read may mix
    // its old and new text: it replaces nothing.
    if (road_ == road::existing_copy && temporary_made_ && !unchanged_since_open(source)) {
        temporary_made_ = false;
        fs().delete_in(target_dir_, temporary_name);
        update_failed(source);
    }
    if (road_ == road::existing_copy && temporary_made_ && report.substitutions == 0) {
        // A copy without substitutions carries the source's last-write time, set
        // after the last write; the replace keeps it.
        file_time time;
        if (fs().get_file_time(source.handle, time) != 0 ||
            fs().set_file_time(temporary_.handle, time) != 0) {
            update_failed(source);
        }
    }
}

void changed_only_policy::commit(const source_file& source, const file_report& report) {
    if (road_ == road::new_copy) {
        new_copies_.commit(source, report);
        return;
    }
    if (!temporary_made_) {
        return;
    }
    temporary_made_ = false;
    // As in place: the new text takes the file's name in one step, or, where a
    // run would leave the source untouched, the temporary file goes.
    const bool replace = road_ == road::existing_copy || report.substitutions > 0;
    if (!replace) {
        if (fs().delete_file(temporary_.path) != 0) {
            update_failed(source);
        }
        temporary_.close();
        return;
    }
    // A source that changed while it was read gives no new text.
    if (road_ == road::in_place && !read_as_opened(source)) {
        fs().delete_file(temporary_.path);
        update_failed(source);
    }
    temporary_.flush_data(flush_);
    // Only while the name still holds the file compared with, as it was then; in
    // the destination from its held directory, never through a link.
    const int replaced =
        road_ == road::existing_copy
            ? fs().replace_in(temporary_.handle, target_dir_, temporary_name, target_name_,
                              &existing_stamp_)
            : fs().replace_file(temporary_.handle, temporary_.path, target_path_, &existing_stamp_);
    if (replaced != 0) {
        update_failed(source);
    }
    if (flush_ != nullptr) {
        flush_->changed(target_path_, source.message_name);
    }
    temporary_.close();
}

}  // namespace talvoren

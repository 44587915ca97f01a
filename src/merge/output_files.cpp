#include "merge/output_files.h"

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

const char temporary_name[] = "TALVOREN.$$$";

run_error could_not_write(const std::string& output_name) {
    return make_error(exit_io_error, "could not write file \"%s\" (source = dest?)",
                      output_name.c_str());
}

existing_output open_existing_output(file_services& files, int dir, const std::string& name,
                                     bool lfn, bool for_writing, int& handle) {
    auto open_as = [&](int flags) {
        return files.open_in(dir, name, lfn ? flags : (flags | open_binary), lfn);
    };
    // Nothing is created or cut: the flags only ask for access.
    handle = open_as((for_writing ? open_read_write : open_read) | share_deny_all);
    if (handle >= 0) {
        return existing_output::opened;
    }
    // A file there that the exclusive open could not have is one this run holds or
    // may not write.
    const int shared = open_as(open_read | share_deny_write);
    if (shared >= 0) {
        files.close(shared);
        return existing_output::held;
    }
    unsigned attributes = 0;
    if (files.attributes_in(dir, name, attributes) == 0 && (attributes & attr_link) != 0) {
        return existing_output::linked;
    }
    return existing_output::missing;
}

bool output_blocked(file_services& files, const std::string& path, bool lfn, bool link_too) {
    // The search names an entry by its short name.
    std::string short_path = path;
    if (lfn && files.get_short_path(path, short_path) != 0) {
        return false;  // nothing there
    }
    find_record record;
    if (files.find_first(short_path, attr_hidden | attr_system | attr_directory, record) != 0) {
        return lfn;  // there, but not a file or a directory; without long names: nothing
    }
    const unsigned refused = attr_directory | attr_read_only | (link_too ? attr_link : 0u);
    return (record.attributes & refused) != 0;
}

bool output_read_only(file_services& files, const std::string& path, bool lfn) {
    unsigned attributes = 0;
    find_record record;
    if (lfn) {
        if (files.lfn_get_attributes(path, attributes) != 0) {
            return false;
        }
    } else if (files.find_first(path, attr_hidden | attr_system, record) == 0) {
        attributes = record.attributes;
    }
    return (attributes & attr_read_only) != 0;
}

int output_directory(destination_tree& tree, const source_file& source) {
    int dir = -1;
    std::size_t done = 0;
    return tree.reach(source.file.output.subdir, false, dir, done) ==
                   destination_tree::reached::directory
               ? dir
               : -1;
}

status output_policy::output_produced(const source_file&, file_report&) { return std::nullopt; }

bool read_as_opened(const source_file& source) {
    return source.read_size < 0 || source.read_size == source.opened.size;
}

bool unchanged_since_open(file_services& files, const source_file& source) {
    file_stamp now;
    return read_as_opened(source) && files.get_file_stamp(source.handle, now) == 0 &&
           now == source.opened;
}

bool output_file::create(const std::string& output_path, const std::string& output_name,
                         bool use_lfn, int kind, int permissions_of) {
    path = output_path;
    directory = -1;
    name = output_name;
    lfn = use_lfn;
    // The source is held open with writing denied, so creating the output over the
    // source itself fails here before anything of it is cut.
    const int flags =
        open_write | share_deny_all | open_create | open_truncate | kind | (lfn ? 0 : open_binary);
    int handle = -1;
    bool made = true;
    if (permissions_of >= 0) {
        // A handle the create gave is closed also when the copy's bits failed.
        made = files_->create_copy(path, flags, lfn, permissions_of, handle) == 0;
    } else {
        handle = lfn ? files_->lfn_open(path, flags, 0) : files_->open(path, flags, permit_write);
    }
    file_ = owned_handle(*files_, handle);
    if (!made) {
        file_.reset();
    }
    return file_.open();
}

bool output_file::create_in(int dir, const std::string& output_name, bool use_lfn, int kind,
                            int permissions_of) {
    path.clear();
    directory = dir;
    name = output_name;
    lfn = use_lfn;
    file_.reset();
    if (dir < 0) {
        return false;
    }
    const int flags =
        open_write | share_deny_all | open_create | open_truncate | kind | (lfn ? 0 : open_binary);
    int handle = -1;
    bool made = true;
    if (permissions_of >= 0) {
        // A handle the create gave is closed also when the copy's bits failed.
        made = files_->create_copy_in(dir, name, flags, lfn, permissions_of, handle) == 0;
    } else {
        handle = files_->open_in(dir, name, flags, lfn);
    }
    file_ = owned_handle(*files_, handle);
    if (!made) {
        file_.reset();
    }
    return file_.open();
}

status output_file::put(const char* data, std::size_t size) {
    if (!files_->write_all(file_.get(), data, size)) {
        return write_error();
    }
    return std::nullopt;
}

run_error output_file::write_error() const {
    return make_error(exit_io_error, "error writing to \"%s\"", name.c_str());
}

status output_file::flush_data(flush_list* flush) {
    if (flush != nullptr && !flush->flush_data(file_.get())) {
        return write_error();
    }
    return std::nullopt;
}

// A close that fails after writes may have lost data: it counts as a failed write.
status output_file::close() {
    const int result = files_->close(file_.release());
    if (result != 0) {
        return write_error();
    }
    return std::nullopt;
}

run_error update_failed(const source_file& source) {
    return make_error(exit_io_error, "could not update file \"%s\"",
                      source.file.message_name.c_str());
}

}  // namespace talvoren

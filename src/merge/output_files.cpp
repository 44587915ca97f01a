#include "merge/output_files.h"

#include "driver/diagnostics.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

const char temporary_name[] = "TALVOREN.$$$";

[[noreturn]] void update_failed(const file_pair& pair) {
    fatal(exit_io_error, "could not update file \"%s\"", pair.message_name.c_str());
}

// A close that fails after writes may have lost data: it counts as a failed write.
void close_output(file_pair& pair) {
    int result = fs().close(pair.output_handle);
    pair.output_handle = -1;
    if (result != 0) {
        fatal(exit_io_error, "error writing to \"%s\"", pair.output_name.c_str());
    }
}

// The unchanged copy in the destination carries the source's last-write time,
// set after the last write to the output.
void copy_source_time(file_pair& pair, bool spec_lfn) {
    file_time time;
    if (fs().get_file_time(pair.source_handle, time) != 0) {
        update_failed(pair);
    }
    // By path through the long-name services only where the output's drive offers
    // them; elsewhere those services always fail, so the handle is used.
    if (spec_lfn && pair.output_lfn) {
        close_output(pair);
        attribute_words words;
        words.write_time = time;
        if (fs().lfn_attributes(pair.output_path, 3, words) != 0) {
            update_failed(pair);
        }
    } else {
        if (fs().set_file_time(pair.output_handle, time) != 0) {
            update_failed(pair);
        }
        close_output(pair);
    }
}

}  // namespace

bool set_output_drive(const run_options& options, const file_list& files) {
    if (options.has_destination) {
        return fs().lfn_on_drive(options.destination) != 0;
    }
    return files.spec_lfn;
}

file_pair open_file_pair(const file_entry& entry, const file_list& files,
                         const run_options& options, bool output_lfn) {
    file_pair pair;
    pair.source_path = files.source_dir + entry.short_name;
    pair.message_name = message_name(files, entry);
    if (options.has_destination) {
        pair.output_name = (files.spec_lfn && output_lfn) ? entry.long_name : entry.short_name;
    } else {
        pair.output_name = temporary_name;
    }
    pair.output_lfn = output_lfn;

    pair.source_handle = fs().open(pair.source_path, open_read | share_deny_write | open_binary, 0);
    if (pair.source_handle < 0) {
        fatal(exit_io_error, "could not open file \"%s\"", pair.message_name.c_str());
    }

    pair.output_path =
        (options.has_destination ? options.destination : files.source_dir) + pair.output_name;
    // The source is held open with writing denied, so creating the output over the
    // source itself fails here before anything of it is cut.
    // The temporary file is the tool's own name: nothing found there is written
    // into or followed, and its text is readable by no one else while it is
    // written; it takes the source's permissions when it replaces it.
    const int create_flags = open_write | share_deny_all | open_create | open_truncate |
                             (options.has_destination ? open_private : open_temporary);
    if (output_lfn) {
        pair.output_handle = fs().lfn_open(pair.output_path, create_flags, 0);
    } else {
        pair.output_handle = fs().open(pair.output_path, create_flags | open_binary, permit_write);
    }
    // A new output in the destination gets the permissions of a copy of its
    // source before any of the text is written.
    if (pair.output_handle < 0 ||
        (options.has_destination &&
         fs().copy_permissions(pair.source_handle, pair.output_handle) != 0)) {
        fatal(exit_io_error, "could not write file \"%s\" (source = dest?)",
              pair.output_name.c_str());
    }
    return pair;
}

void commit_file(file_pair& pair, int substitutions, const file_list& files,
                 const run_options& options) {
    if (options.has_destination) {
        if (substitutions == 0) {
            copy_source_time(pair, files.spec_lfn);
        } else {
            close_output(pair);
        }
        // Only read from: nothing of it can be lost by a failing close.
        fs().close(pair.source_handle);
        pair.source_handle = -1;
        return;
    }
    fs().close(pair.source_handle);
    pair.source_handle = -1;
    // The temporary file stays open, its lock held, until it has taken the
    // source's name or is deleted: no other run can take the name over between.
    if (substitutions > 0) {
        // The new text takes the source's name in one step; on failure the source
        // stays as it was, attributes included, and the new text stays in the
        // temporary file. The replaced file is not read-only, as a new one.
        if (fs().replace_file(pair.output_handle, pair.output_path, pair.source_path) != 0) {
            update_failed(pair);
        }
    } else if (fs().delete_file(pair.output_path) != 0) {
        update_failed(pair);
    }
    close_output(pair);
}

}  // namespace talvoren

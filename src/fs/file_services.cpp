#include "fs/file_services.h"

#include "fs/host.h"

namespace talvoren {

namespace {
file_services* installed = nullptr;
}

bool operator==(const file_stamp& a, const file_stamp& b) {
    return a.device == b.device && a.file_id == b.file_id && a.size == b.size &&
           a.modified.seconds == b.modified.seconds &&
           a.modified.nanoseconds == b.modified.nanoseconds &&
           a.changed.seconds == b.changed.seconds && a.changed.nanoseconds == b.changed.nanoseconds;
}

bool file_services::lfn_on_drive(const std::string& path) {
    std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) {
        return lfn_on_drive_letter(path[colon - 1]);
    }
    return lfn_on_drive_letter(static_cast<char>('A' + current_drive()));
}

bool file_services::lfn_on_drive_number(int number) {
    int drive = number == 0 ? current_drive() : number - 1;
    if (drive < 0 || drive > 25) {
        return false;
    }
    return lfn_on_drive_letter(static_cast<char>('A' + drive));
}

long file_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (offset < 0 || seek(handle, offset, seek_start) != offset) {
        return -1;
    }
    return read(handle, buffer, count);
}

int file_services::create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                               int& handle) {
    handle = lfn ? lfn_open(path, flags, 0) : open(path, flags, permit_write);
    return handle >= 0 && copy_permissions(source_handle, handle) == 0 ? 0 : 1;
}

bool file_services::foreseeable_short_names() { return false; }

int file_services::get_final_path(const std::string& path, std::string& out) {
    return get_long_path(path, out);
}

int file_services::lfn_find_names(const std::string& directory, std::vector<named_entry>& out) {
    out.clear();
    if (!lfn_on_drive(directory)) {
        return 1;
    }
    constexpr unsigned every_kind =
        attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive;
    find_record record;
    std::string long_path;
    for (int found = find_first(directory + "*.*", every_kind, record); found == 0;
         found = find_next(record)) {
        named_entry entry{record.short_name, record.short_name};
        if (get_long_path(directory + record.short_name, long_path) == 0) {
            entry.long_name = long_path.substr(long_path.find_last_of("\\:") + 1);
        }
        out.push_back(std::move(entry));
    }
    return 0;
}

bool file_services::write_all(int handle, const char* data, std::size_t size) {
    while (size > 0) {
        const long chunk = size > (1u << 30) ? (1L << 30) : static_cast<long>(size);
        const long written = write(handle, data, chunk);
        if (written <= 0 || written > chunk) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

file_services& fs() { return installed != nullptr ? *installed : host_file_services(); }

void set_fs(file_services* services) { installed = services; }

}  // namespace talvoren

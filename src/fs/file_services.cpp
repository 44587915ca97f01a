#include "fs/file_services.h"

#include "fs/host.h"

namespace talvoren {

namespace {
file_services* installed = nullptr;
}

int file_services::lfn_on_drive(const std::string& path) {
    std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) {
        return lfn_on_drive_letter(path[colon - 1]);
    }
    return lfn_on_drive_letter(static_cast<char>('A' + current_drive()));
}

int file_services::lfn_on_drive_number(int number) {
    int drive = number == 0 ? current_drive() : number - 1;
    if (drive < 0 || drive > 25) {
        return 0;
    }
    return lfn_on_drive_letter(static_cast<char>('A' + drive));
}

long file_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (offset < 0 || seek(handle, offset, seek_start) != offset) {
        return -1;
    }
    return read(handle, buffer, count);
}

file_services& fs() { return installed != nullptr ? *installed : host_file_services(); }

void set_fs(file_services* services) { installed = services; }

}  // namespace talvoren

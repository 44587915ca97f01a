/*
 * Asks the destination's drive about long names, or passes on the caller's `spec_lfn` unprobed.
 */
#include "fs/dos/output_drive.h"

#include "fs/file_services.h"

namespace talvoren {

bool outputs_get_long_names(bool has_destination, const std::string& destination, bool spec_lfn) {
    if (has_destination) {
        return fs().lfn_on_drive(destination);
    }
    return spec_lfn;
}

}  // namespace talvoren

// Which drive's naming the outputs of a run follow.
#pragma once

#include <string>

namespace talvoren {

// Whether the outputs of a run get long names: the destination's drive decides
// with a destination, else the file pattern's drive (`spec_lfn`).
bool outputs_get_long_names(bool has_destination, const std::string& destination, bool spec_lfn);

}  // namespace talvoren

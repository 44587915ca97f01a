// The host's side of the check rows: Windows has no patch tools to apply a
// check's diff with, so the rows check their headers only.
#include "support/check_rows.h"

namespace talvoren::test {

void expect_diff_gives(const std::string&, const std::function<void(const std::string&)>&,
                       const file_tree&, const scratch_dir&) {}

}  // namespace talvoren::test

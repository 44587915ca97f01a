#include "merge/progress.h"

#include <cstdio>

namespace talvoren {

void console_progress::file_started(const std::string& name) {
    std::fputs("Processing \"", stdout);
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputs("\": ", stdout);
}

void console_progress::file_aborted() { std::fputs("aborted!\n", stdout); }

void console_progress::file_failed() {}

void console_progress::file_completed(const file_report& report) {
    std::printf("completed - %lld substitution(s)\n", static_cast<long long>(report.substitutions));
}

}  // namespace talvoren

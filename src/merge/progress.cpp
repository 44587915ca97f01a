#include "merge/progress.h"

#include <cstdio>

namespace talvoren {

void progress_sink::file_committed() {}

void progress_sink::show_text(const std::string&) {}

void console_progress::print_held() {
    std::fwrite(held_.data(), 1, held_.size(), stdout);
    held_.clear();
}

void console_progress::file_started(const std::string& name) {
    held_ = "Processing \"" + name + "\": ";
    if (!quiet_) {
        print_held();
    }
}

void console_progress::file_aborted() {
    print_held();
    std::fputs("aborted!\n", stdout);
}

// The message that follows names no file of its own in some cases: the file's
// line, held back while quiet, goes in front of it.
void console_progress::file_failed() { print_held(); }

void console_progress::file_completed(const file_report& report) {
    held_ += "completed - " + std::to_string(report.substitutions) + " substitution(s)" +
             (report.unchanged ? ", unchanged\n" : "\n");
    if (!quiet_ || report.writes) {
        print_held();
    }
}

void console_progress::file_committed() { held_.clear(); }

void console_progress::show_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace talvoren

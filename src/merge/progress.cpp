#include "merge/progress.h"

namespace talvoren {

void progress_sink::file_committed() {}

void progress_sink::show_text(const std::string&) {}

void progress_sink::file_skipped(const std::string&) {}

void progress_sink::stray_tags(const std::string&, const std::vector<stray_tag>&, std::int64_t) {}

// Where the lines and the shown text go to two streams, each is flushed before
// the other is written, so that a terminal shows them in their order.
void console_progress::print_held() {
    if (lines_ != stdout) {
        std::fflush(stdout);
    }
    std::fwrite(held_.data(), 1, held_.size(), lines_);
    held_.clear();
}

void console_progress::file_started(const std::string& name) {
    held_ = "Processing \"" + name + "\": ";
    if (!quiet_) {
        print_held();
    }
}

void tell_file_end(progress_sink& progress, const run_error& error) {
    if (error.at_file == file_end::failed) {
        progress.file_failed();
    } else if (error.at_file == file_end::aborted) {
        progress.file_aborted();
    }
}

void console_progress::file_aborted() {
    print_held();
    std::fputs("aborted!\n", lines_);
}

// The message that follows names no file of its own in some cases: the file's
// line, held back while quiet, goes in front of it.
void console_progress::file_failed() { print_held(); }

void console_progress::file_completed(const file_report& report) {
    ++completed_;
    held_ += "completed - " + std::to_string(report.substitutions - report.inserted) +
             " substitution(s)";
    if (report.inserted > 0) {
        held_ += ", " + std::to_string(report.inserted) + " section(s) inserted";
    }
    held_ += report.unchanged ? ", unchanged\n" : "\n";
    if (!quiet_ || report.writes) {
        print_held();
    }
}

void console_progress::file_committed() { held_.clear(); }

void console_progress::show_text(const std::string& text) {
    std::fflush(lines_);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void console_progress::file_skipped(const std::string& name) {
    ++skipped_;
    if (!quiet_) {
        held_ = "Processing \"" + name + "\": skipped - comment style unknown\n";
        print_held();
    }
}

// On standard error whatever carries the progress lines, after the file's line:
// a warning never lands inside a diff or a progress line.
void console_progress::stray_tags(const std::string& name, const std::vector<stray_tag>& strays,
                                  std::int64_t count) {
    strays_ += count;
    std::fflush(stdout);
    for (const stray_tag& stray : strays) {
        std::fprintf(stderr,
                     "warning: \"%s\" line %lld: \"%s%s\" outside a tag of this file's comment "
                     "style\n",
                     name.c_str(), static_cast<long long>(stray.line), stray.end_form ? "/" : "",
                     tag_keyword);
    }
    const auto shown = static_cast<std::int64_t>(strays.size());
    if (count > shown) {
        std::fprintf(stderr,
                     "warning: \"%s\": %lld more line(s) with \"%s\" outside a tag of this "
                     "file's comment style\n",
                     name.c_str(), static_cast<long long>(count - shown), tag_keyword);
    }
}

}  // namespace talvoren

/*
 * Keeps one process-wide function pointer and passes it each failure text while one is set.
 */
#include "doubles/failure_report.h"

namespace talvoren::test {
namespace {

failure_reporter current = nullptr;

}  // namespace

void set_failure_reporter(failure_reporter reporter) { current = reporter; }

void report_failure(const std::string& what) {
    if (current != nullptr)
        current(what);
}

}  // namespace talvoren::test

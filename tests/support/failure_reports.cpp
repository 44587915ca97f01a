// Built into every test program: what the test doubles report fails the test
// that is running.
#include <gtest/gtest.h>

#include "doubles/failure_report.h"

namespace talvoren::test {
namespace {

void fail_running_test(const std::string& what) { ADD_FAILURE() << what; }

struct reporter_installer {
    reporter_installer() { set_failure_reporter(fail_running_test); }
} installer;

}  // namespace
}  // namespace talvoren::test

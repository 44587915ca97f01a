// Where the test doubles tell of a call they cannot serve or a step of a fixture
// that went wrong. Without a reporter nothing more happens (the call just fails);
// a GoogleTest program sets one that fails the running test.
#pragma once

#include <string>

namespace talvoren::test {

using failure_reporter = void (*)(const std::string& what);

// Sets the reporter for the whole process; nullptr: none.
void set_failure_reporter(failure_reporter reporter);
void report_failure(const std::string& what);

}  // namespace talvoren::test

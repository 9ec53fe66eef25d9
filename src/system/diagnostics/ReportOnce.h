#pragma once

#include <string>

namespace platform {

/**
 * Writes `line` and a line break to standard error, unless the very same line was written before by
 * this process (since the last ForgetReports), so that a cause that keeps failing is told once. Safe
 * to call from any thread.
 */
void ReportOnce(const std::string& line);

/**
 * Forgets the lines written so far, so that each is told again, once. For a program that starts over
 * in the same process: the test programs call it before every test, so that a test that looks for
 * a report finds it however many tests ran before it.
 */
void ForgetReports();

} // namespace platform

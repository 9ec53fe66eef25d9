#pragma once

#include <string>

namespace platform {

/**
 * Writes `line` and a line break to standard error as Report does, unless the very same line was
 * written before by this process (since the last ForgetReports), so that a cause that keeps failing
 * is told once. Safe to call from any thread.
 */
void ReportOnce(const std::string& line);

/**
 * Writes `line` (UTF-8; what is not is shown as U+FFFD) and a line break to standard error, as the
 * console shows a room's text: every character a terminal would act on (controls, bidirectional
 * controls) as U+FFFD, so that what a server, a file's name or a member put into it stays on one
 * line and cannot talk to the terminal. The same line is written at most once in kRepeatSeconds;
 * the repeats meanwhile are counted, and the next time it is written it says how many there were.
 * Safe to call from any thread.
 */
void Report(const std::string& line);

/** How long a line is not written again after it was, in seconds. */
inline constexpr double kRepeatSeconds = 5.0;

/**
 * Forgets the lines written so far, so that each is told again, once. For a program that starts over
 * in the same process: the test programs call it before every test, so that a test that looks for
 * a report finds it however many tests ran before it.
 */
void ForgetReports();

/** The clock of Report's repeats, in seconds; null for the steady clock. For the tests. */
void SetReportClock(double (*now)());

} // namespace platform

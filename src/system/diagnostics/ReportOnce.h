#pragma once

#include <string>
#include <string_view>

namespace platform {

/**
 * The one form in which the program tells anything on standard error:
 * "tunzel: PART: WHAT (WHY); THEN". PART is the piece of the program that speaks ("settings",
 * "player", "irc HOST:PORT", ...), WHAT what failed (the call and what it was called on, or what
 * could not be done), WHY the cause as the call gave it, THEN what the program does instead. The
 * parenthesis and the tail are left out when empty.
 *
 * Every line goes to standard error as the console shows a room's text: what a server, a member
 * or a file's name put into it cannot break it in two or act on the terminal (each control and
 * bidirectional control, and each byte that is no UTF-8, shows as U+FFFD). The same line is written
 * at most once in kRepeatSeconds; the repeats meanwhile are counted, and the next time it is
 * written it says how many there were.
 */
std::string ReportLine(std::string_view part, std::string_view what, std::string_view why = {},
                       std::string_view then = {});

/**
 * Tells a failure on standard error as ReportLine shapes it, unless the very same line was written
 * before by this process (since the last ForgetReports), so that a cause that keeps failing is told
 * once. Safe to call from any thread.
 */
void ReportOnce(std::string_view part, std::string_view what, std::string_view why = {}, std::string_view then = {});

/**
 * Tells a notice that is no failure (a state the program has reached, a warning about a setting) on
 * standard error, each time, in the same form: "tunzel: PART: TEXT". Safe to call from any thread.
 */
void Tell(std::string_view part, std::string_view text);

/**
 * Forgets the lines written so far, so that each is told again, once. For a program that starts over
 * in the same process: the test programs call it before every test, so that a test that looks for
 * a report finds it however many tests ran before it.
 */
void ForgetReports();

/** How long a line is not written again after it was, in seconds. */
inline constexpr double kRepeatSeconds = 5.0;

/** The clock of the repeats, in seconds; null for the steady clock. For the tests. */
void SetReportClock(double (*now)());

} // namespace platform

/*
 * Captures standard error and compares it with the exact lines that reports should leave there.
 * ReportLine builds the text from its parts, ReportOnce writes a given line a single time until
 * ForgetReports is called, and Tell holds back a repeat until some seconds have passed and then
 * adds how many it held back. Text from outside is cleaned on the way, so a report stays one line
 * and cannot steer the terminal. The reporter remembers lines between calls, so the order of calls
 * within a test decides what is written. The tests about repeats replace its clock with one they
 * move by hand.
 */
#include "system/diagnostics/ReportOnce.h"
#include "system/diagnostics/TerminalSafe.h"
#include "text/ShownCharacters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Report, EveryLineHasTheOneFormPartWhatWhyThen)
{
  struct Case {
    const char* part;
    const char* what;
    const char* why;
    const char* then;
    const char* line;
  };
  // An empty reason leaves out the parentheses and an empty consequence leaves out the semicolon,
  // so neither leaves stray punctuation behind.
  const Case cases[] = {
      {"settings", "open(/x/tunzel.ini)", "Permission denied", "settings are not saved",
       "tunzel: settings: open(/x/tunzel.ini) (Permission denied); settings are not saved"},
      {"library", "open(/m/a.mp3)", "No such file or directory", "",
       "tunzel: library: open(/m/a.mp3) (No such file or directory)"},
      {"desktop", "the display cannot be opened", "", "running in the terminal",
       "tunzel: desktop: the display cannot be opened; running in the terminal"},
      {"irc 127.0.0.1:6667", "in #lounge now", "", "", "tunzel: irc 127.0.0.1:6667: in #lounge now"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ReportLine(c.part, c.what, c.why, c.then), c.line);
}

TEST(Report, AFailureIsToldOnceAndANoticeEveryTime)
{
  ::testing::internal::CaptureStderr();
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  // Another path makes another line, so this failure is written although its part and reason were
  // told before.
  platform::ReportOnce("settings", "open(/y)", "Permission denied");
  platform::Tell("console", "usage: /as NAME TEXT");
  platform::Tell("console", "usage: /as NAME TEXT"); // the same line again at once: counted, not written
  platform::Tell("console", "usage: /signon NAME");
  // Six calls leave four lines. Reading the capture also ends it, which is why each later check
  // starts a new one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: settings: open(/x) (Permission denied)\n"
                                                      "tunzel: settings: open(/y) (Permission denied)\n"
                                                      "tunzel: console: usage: /as NAME TEXT\n"
                                                      "tunzel: console: usage: /signon NAME\n");

  // Forgotten, a failure is told again, once.
  platform::ForgetReports();
  ::testing::internal::CaptureStderr();
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: settings: open(/x) (Permission denied)\n");
}

using platform::ReportOnce;
using platform::Tell;

// U+FFFD in UTF-8, the mark that stands in for each character or byte that must not reach the
// terminal.
const std::string kReplacement = "\xEF\xBF\xBD";

// What a server, a member or a file's name can put into a report, and the one line that standard
// error shows of it.
struct StderrCase {
  const char* name;
  // Raw bytes rather than a QString, because some cases are deliberately not valid UTF-8.
  std::string reported;
  std::string shown;
};

void PrintTo(const StderrCase& c, std::ostream* os) { *os << c.name; }

class OnStandardError : public ::testing::TestWithParam<StderrCase> {};

TEST_P(OnStandardError, EachReportIsOneLineThatCannotTalkToTheTerminal)
{
  ::testing::internal::CaptureStderr();
  // The same text goes in as what, why and then, so a field that skipped the cleaning would show
  // up in the comparison.
  ReportOnce("irc h:6667", GetParam().reported, GetParam().reported, GetParam().reported);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tunzel: irc h:6667: " + GetParam().shown + " (" + GetParam().shown + "); " + GetParam().shown + "\n");
  ::testing::internal::CaptureStderr();
  // Without the consequence this is a different line, so it is written although the call above has
  // just told the same failure.
  ReportOnce("irc h:6667", GetParam().reported, GetParam().reported);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tunzel: irc h:6667: " + GetParam().shown + " (" + GetParam().shown + ")\n");
  ::testing::internal::CaptureStderr();
  Tell("stream", GetParam().reported);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: stream: " + GetParam().shown + "\n");
}

// Some literals are split in two because a hex escape takes in each hex digit that follows: "\x7f"
// joined to "b" would be read as one number. The names become test names unchanged, so they must
// not contain spaces. An invalid byte costs just itself: after "caf\xE9" the space and the rest of
// the name are kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, OnStandardError,
    ::testing::Values(
        StderrCase{"Plain", "tunzel: irc h:6667: kicked by Op: out", "tunzel: irc h:6667: kicked by Op: out"},
        StderrCase{"TabKept", "a\tb", "a\tb"},
        StderrCase{"TitleAndClearScreen", "tunzel: irc h:6667: kicked by Op: \x1b]0;PWNED\a\x1b[2J",
                   "tunzel: irc h:6667: kicked by Op: " + kReplacement + "]0;PWNED" + kReplacement + kReplacement +
                       "[2J"},
        StderrCase{"RightToLeftOverride",
                   "refused: \xE2\x80\xAE"
                   "desrever",
                   "refused: " + kReplacement + "desrever"},
        StderrCase{"Isolate", "x\xE2\x81\xA6y\xE2\x81\xA9", "x" + kReplacement + "y" + kReplacement},
        // A file's name with a line break would print a forged row of the room.
        StderrCase{
            "NewlineInAFileName",
            "open: No such file or directory (/m/x\nme:\t-\xE2\x80\xBA now playing \xE2\x80\xBA forged [03:35].mp3)",
            "open: No such file or directory (/m/x" + kReplacement + "me:\t-\xE2\x80\xBA now playing \xE2\x80\xBA " +
                "forged [03:35].mp3)"},
        StderrCase{"CarriageReturn", "ok\rFORGED", "ok" + kReplacement + "FORGED"},
        StderrCase{"C1Csi",
                   "a\xC2\x9B"
                   "2Jb",
                   "a" + kReplacement + "2Jb"},
        StderrCase{"Delete",
                   "a\x7f"
                   "b",
                   "a" + kReplacement + "b"},
        // Bytes that are no UTF-8 (a Latin-1 file name) show as U+FFFD; a raw C1 byte is no UTF-8 either.
        StderrCase{"Latin1Bytes", "(caf\xE9 latin1.mp3)", "(caf" + kReplacement + " latin1.mp3)"},
        StderrCase{"RawCsiByte",
                   "a\x9b"
                   "2J",
                   "a" + kReplacement + "2J"},
        StderrCase{"Unicode", "\xC3\xBCmlaut \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
                   "\xC3\xBCmlaut \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"}),
    [](const ::testing::TestParamInfo<StderrCase>& c) { return std::string(c.param.name); });

// Time in seconds for the reporter, moved by the tests. It is a global because the reporter is
// given a plain function pointer, which cannot carry state.
double g_now = 0.0;
double Now() { return g_now; }

class Repeats : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_now = 1000.0;
    platform::SetReportClock(&Now);
  }
  // The clock belongs to the whole process, so it is taken back here; otherwise later tests would
  // go on reading a time that no longer moves.
  void TearDown() override { platform::SetReportClock(nullptr); }
};

TEST_F(Repeats, TheSameLineIsWrittenOnceEveryFewSecondsWithTheCountOfItsRepeats)
{
  ::testing::internal::CaptureStderr();
  // The two lines alternate, which shows that repeats are counted for each line and not just
  // against the line written last. The loop covers about one second, so the first pass writes and
  // the other 999 are counted.
  for (int i = 0; i < 1000; ++i) {
    Tell("irc h:6667", "kicked by Op: flood");
    Tell("irc h:6667", "another");
    g_now += 0.001;
  }
  // Moves past the whole span even when it is measured from the last repeat, so the next call is
  // written with its count of 999. The call after that falls into a new span and is held back
  // again.
  g_now += platform::kRepeatSeconds;
  Tell("irc h:6667", "kicked by Op: flood");
  Tell("irc h:6667", "kicked by Op: flood");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tunzel: irc h:6667: kicked by Op: flood\n"
            "tunzel: irc h:6667: another\n"
            "tunzel: irc h:6667: kicked by Op: flood (999 times more since it was last written)\n");
}

TEST_F(Repeats, OneRepeatIsSaidAsOnceMore)
{
  ::testing::internal::CaptureStderr();
  Tell("stream", "refused");
  Tell("stream", "refused");
  // The clock moves by exactly the span, so a repeat that comes right at its end is already
  // written.
  g_now += platform::kRepeatSeconds;
  Tell("stream", "refused");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tunzel: stream: refused\n"
            "tunzel: stream: refused (once more since it was last written)\n");
}

TEST_F(Repeats, LinesThatDifferOnlyInWhatTheTerminalCannotShowAreTheSameLine)
{
  ::testing::internal::CaptureStderr();
  Tell("irc h:6667", "kicked: \x1b[2J");
  Tell("irc h:6667", "kicked: \x1b[2J");
  // The bell and the escape character both become U+FFFD, so the three calls give the same shown
  // text. Lines must therefore be compared after cleaning, or a sender could repeat one by varying
  // its controls.
  Tell("irc h:6667", "kicked: \a[2J");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: irc h:6667: kicked: \xEF\xBF\xBD[2J\n");
}

TEST_F(Repeats, AFloodOfDifferentLinesIsWrittenWhole)
{
  ::testing::internal::CaptureStderr();
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    // The clock stands still here, so holding back depends on the text being the same and not on
    // how many lines arrive at once.
    Tell("irc h:6667", "line " + std::to_string(i));
    expected += "tunzel: irc h:6667: line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

TEST_F(Repeats, ReportOnceSaysALineOnceForGood)
{
  ::testing::internal::CaptureStderr();
  ReportOnce("player", "open(/m/a.mp3)", "gone");
  // Ten spans later the line is still not repeated: time frees a line of Tell, but not one of
  // ReportOnce.
  g_now += 10 * platform::kRepeatSeconds;
  ReportOnce("player", "open(/m/a.mp3)", "gone");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: player: open(/m/a.mp3) (gone)\n");
}

} // namespace

namespace {

// The reporter cannot include the renderers' table from below it; its own must say the same.
TEST(TerminalSafe, ActsOnTheSameCharactersAsTheRenderersTable)
{
  // The counter is wider than char16_t because a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would never end. The assertion stops at the first difference instead of printing
  // thousands.
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    ASSERT_EQ(platform::ActsOnTerminal(static_cast<char16_t>(c)), shown::ActsOnTerminal(static_cast<char16_t>(c)))
        << "U+" << std::hex << static_cast<unsigned>(c);
}

} // namespace

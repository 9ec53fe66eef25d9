#include "platform/diagnostics/ReportOnce.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Report;
using platform::ReportOnce;

const std::string kReplacement = "\xEF\xBF\xBD";

// What a server, a member or a file's name can put into a report, and the one line that standard
// error shows of it.
struct StderrCase {
  const char* name;
  std::string reported;
  std::string shown;
};

void PrintTo(const StderrCase& c, std::ostream* os) { *os << c.name; }

class OnStandardError : public ::testing::TestWithParam<StderrCase> {};

TEST_P(OnStandardError, EachReportIsOneLineThatCannotTalkToTheTerminal)
{
  for (const auto report : {&Report, &ReportOnce}) {
    platform::ForgetReports();
    ::testing::internal::CaptureStderr();
    report(GetParam().reported);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().shown + "\n");
  }
}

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

double g_now = 0.0;
double Now() { return g_now; }

class Repeats : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_now = 1000.0;
    platform::SetReportClock(&Now);
  }
  void TearDown() override { platform::SetReportClock(nullptr); }
};

TEST_F(Repeats, TheSameLineIsWrittenOnceEveryFewSecondsWithTheCountOfItsRepeats)
{
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    Report("tunzel: irc h:6667: kicked by Op: flood");
    Report("tunzel: irc h:6667: another");
    g_now += 0.001;
  }
  g_now += platform::kRepeatSeconds;
  Report("tunzel: irc h:6667: kicked by Op: flood");
  Report("tunzel: irc h:6667: kicked by Op: flood");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tunzel: irc h:6667: kicked by Op: flood\n"
            "tunzel: irc h:6667: another\n"
            "tunzel: irc h:6667: kicked by Op: flood (999 more times since it was last written)\n");
}

TEST_F(Repeats, LinesThatDifferOnlyInWhatTheTerminalCannotShowAreTheSameLine)
{
  ::testing::internal::CaptureStderr();
  Report("kicked: \x1b[2J");
  Report("kicked: \x1b[2J");
  Report("kicked: \a[2J");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kicked: \xEF\xBF\xBD[2J\n");
}

TEST_F(Repeats, AFloodOfDifferentLinesIsWrittenWhole)
{
  ::testing::internal::CaptureStderr();
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    Report("line " + std::to_string(i));
    expected += "line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

TEST_F(Repeats, ReportOnceSaysALineOnceForGood)
{
  ::testing::internal::CaptureStderr();
  ReportOnce("open: gone");
  g_now += 10 * platform::kRepeatSeconds;
  ReportOnce("open: gone");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "open: gone\n");
}

} // namespace

#include "system/diagnostics/ReportOnce.h"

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
  platform::ReportOnce("settings", "open(/y)", "Permission denied");
  platform::Tell("console", "usage: /as NAME TEXT");
  platform::Tell("console", "usage: /as NAME TEXT");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: settings: open(/x) (Permission denied)\n"
                                                      "tunzel: settings: open(/y) (Permission denied)\n"
                                                      "tunzel: console: usage: /as NAME TEXT\n"
                                                      "tunzel: console: usage: /as NAME TEXT\n");

  // Forgotten, a failure is told again, once.
  platform::ForgetReports();
  ::testing::internal::CaptureStderr();
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  platform::ReportOnce("settings", "open(/x)", "Permission denied");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tunzel: settings: open(/x) (Permission denied)\n");
}

} // namespace

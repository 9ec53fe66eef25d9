/*
 * Checks how seconds become text: song times as minutes and seconds in two forms, and the time of
 * day on a twelve-hour clock. Most tests walk a table of inputs and expected texts, and also feed
 * in NaN, infinite, negative or huge values, which must still give a well-formed text. The last
 * test reads position and duration through a stub player whose two times are set in its
 * constructor.
 */
#include "text/TimeText.h"

#include "interfaces/MediaPlayer.h"

#include <QRegularExpression>

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of a table: the input and the exact text expected for it, shared by the tests of both
// song time forms.
struct TimeCase {
  double seconds;
  const char* text;
};

TEST(SecondsTextTest, CutsTheFractionAndIgnoresTheSign)
{
  // The minutes are never carried into hours: 3725 s is 62 * 60 + 5, so "62:05". The sign is
  // dropped, so -5.5 reads as 5 s, and NaN and infinity read as zero.
  const TimeCase cases[] = {{0, "0:00"},       {59.9, "0:59"},  {61.5, "1:01"},        {125, "2:05"},
                            {3599.9, "59:59"}, {3725, "62:05"}, {-5.5, "0:05"},        {-61.5, "1:01"},
                            {9.99, "0:09"},    {600, "10:00"},  {1966079, "32767:59"}, {1e7, "166666:40"},
                            {kNaN, "0:00"},    {kInf, "0:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(SecondsText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(SecondsTextTest, HugeValuesStillGiveMinutesAndSeconds)
{
  // Past 2^53 the whole seconds are no longer exact, but the text keeps its form.
  const QRegularExpression form(QStringLiteral("^[1-9][0-9]*:[0-5][0-9]$"));
  // The pattern allows neither a sign, a leading zero nor an exponent, so -1e20 must lose its
  // minus and even the largest double must be written out in digits.
  for (const double v : {1e20, -1e20, 1e300, std::numeric_limits<double>::max()}) {
    const QString text = SecondsText(v);
    EXPECT_TRUE(form.match(text).hasMatch()) << v << " " << text.toStdString();
  }
  // 1e300 / 60 is about 1.67e298, a number of 299 digits, so the colon stands at index 299.
  EXPECT_EQ(SecondsText(1e300).indexOf(u':'), 299);
}

TEST(MinutesSecondsTextTest, WholeSecondsTruncatedMinutesAtLeastTwoDigits)
{
  // Unlike SecondsText, this form pads the minutes to two digits and takes a negative time as
  // zero: -3 gives "00:00", not "00:03". Fractions are cut, not rounded, so 59.999 stays "00:59".
  const TimeCase cases[] = {{0, "00:00"},        {5.3, "00:05"},  {42, "00:42"},      {59.4, "00:59"},
                            {59.999, "00:59"},   {60, "01:00"},   {61.5, "01:01"},    {80, "01:20"},
                            {119, "01:59"},      {120, "02:00"},  {125, "02:05"},     {215.3469, "03:35"},
                            {3599.9, "59:59"},   {3600, "60:00"}, {3725.25, "62:05"}, {7200, "120:00"},
                            {359999, "5999:59"}, {-3, "00:00"},   {kNaN, "00:00"},    {kInf, "00:00"},
                            {-kInf, "00:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(MinutesSecondsText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(MinutesSecondsTextTest, EveryWholeSecondOfTwoHoursGivesItsOwnText)
{
  // ASSERT ends the test at the first wrong second, where EXPECT could report thousands of them.
  for (int s = 0; s <= 7200; ++s) {
    const QString expected =
        QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    ASSERT_EQ(MinutesSecondsText(s), expected) << s;
    // Just short of the next second the text must not change yet: 59.999 still reads "00:59".
    ASSERT_EQ(MinutesSecondsText(s + 0.999), expected) << s;
    // The value a player might report for a whole second computed in double precision.
    ASSERT_EQ(MinutesSecondsText(s * 0.1 * 10.0 + 1e-9), expected) << s;
  }
}

TEST(ClockTextTest, TwelveHourClockWithoutALeadingZero)
{
  const struct {
    int h, m, s;
    const char* text;
  } cases[] = {{9, 5, 0, "9:05 am"},     {13, 7, 0, "1:07 pm"},    {12, 0, 0, "12:00 pm"},   {0, 15, 0, "12:15 am"},
               {0, 5, 0, "12:05 am"},    {0, 0, 0, "12:00 am"},    {11, 59, 59, "11:59 am"}, {23, 59, 59, "11:59 pm"},
               {10, 30, 45, "10:30 am"}, {12, 59, 30, "12:59 pm"}, {1, 0, 0, "1:00 am"}};
  for (const auto& c : cases) {
    // The added 0.75 s must not round up: 23:59:59.75 is still "11:59 pm", not midnight.
    const double timeOfDay = c.h * 3600.0 + c.m * 60.0 + c.s + 0.75;
    EXPECT_EQ(ClockText(timeOfDay), QLatin1String(c.text)) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST(ClockTextTest, OutOfRangeTimesStayOnTheClock)
{
  // Times wrap by whole days: 86400 is midnight again, and -60 is one minute before it, 23:59. NaN
  // counts as midnight.
  EXPECT_EQ(ClockText(86400.0), QStringLiteral("12:00 am"));
  EXPECT_EQ(ClockText(-60.0), QStringLiteral("11:59 pm"));
  EXPECT_EQ(ClockText(kNaN), QStringLiteral("12:00 am"));
  // Only the form is checked here, as a double this large cannot hold a meaningful minute.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1?[0-9]:[0-5][0-9] [ap]m$")).match(ClockText(1e300)).hasMatch());
}

/** A player that only reports the times it is given. */
class TimesPlayer final : public MediaPlayer {
public:
  // The two times are all that the text functions are tested on; the other overrides return fixed
  // values because MediaPlayer's interface demands them.
  TimesPlayer(double position, double duration) : m_position(position), m_duration(duration) {}
  bool Open(const QString&) override { return false; }
  platform::Subscription Subscribe(std::function<void(const PlayerEvent&)>) override { return {}; } // opens nothing
  double LengthOf(const QString&) const override { return 0.0; }
  void SetLeveling(bool) override {}
  void SetFade(double) override {}
  double Fade() const override { return 0.0; }
  bool Leveling() const override { return false; }
  std::optional<SongLevel> Level() const override { return std::nullopt; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  int PlayState() const override { return kPlaying; }
  void SetVolume(std::int32_t) override {}
  std::int32_t Volume() const override { return 0; }
  void SetBalance(std::int32_t) override {}
  std::int32_t Balance() const override { return 0; }
  void SetMute(bool) override {}
  bool Mute() const override { return false; }
  double Duration() const override { return m_duration; }
  double CurrentPosition() const override { return m_position; }
  void SetCurrentPosition(double seconds) override { m_position = seconds; }

private:
  double m_position;
  double m_duration;
};

TEST(PlayerTimeTextTest, PositionAndDurationReadTheirOwnValue)
{
  // Position and duration differ in every row, so a function that read the other's value would
  // fail: 80 and 215.3469 must give "01:20" and "03:35".
  const struct {
    double position, duration;
    const char *positionText, *durationText;
  } cases[] = {{80, 215.3469, "01:20", "03:35"},
               {0, 125, "00:00", "02:05"},
               {119.9, 120, "01:59", "02:00"},
               {3, 0, "00:03", "00:00"},
               {42, 7200, "00:42", "120:00"}};
  for (const auto& c : cases) {
    const TimesPlayer player(c.position, c.duration);
    EXPECT_EQ(PositionText(player), QLatin1String(c.positionText)) << c.position;
    EXPECT_EQ(DurationText(player), QLatin1String(c.durationText)) << c.duration;
  }
}

} // namespace

#include "text/TimeText.h"

#include "interfaces/MediaPlayer.h"

#include <cmath>

namespace {

constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

/** The whole seconds of `seconds`, cut off; 0 for a value that is negative, infinite or NaN. */
double WholeSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0.0 ? std::floor(seconds) : 0.0; }

/**
 * Minutes and seconds of a whole, non-negative number of seconds. Works in double precision
 * throughout, so that no value is too large for the conversion.
 */
struct MinutesSeconds {
  double minutes;
  int seconds;
};

MinutesSeconds SplitMinutes(double wholeSeconds)
{
  const double seconds = std::fmod(wholeSeconds, kMinute);
  return {std::floor((wholeSeconds - seconds) / kMinute), static_cast<int>(seconds)};
}

QString Digits(double wholeNumber, int width)
{
  return QStringLiteral("%1").arg(wholeNumber, width, 'f', 0, QLatin1Char('0'));
}

} // namespace

QString SecondsText(double v)
{
  const auto [minutes, seconds] = SplitMinutes(WholeSeconds(std::fabs(v)));
  return Digits(minutes, 1) + QLatin1Char(':') + Digits(seconds, 2);
}

QString ClockText(double timeOfDay)
{
  double wholeSeconds = std::isfinite(timeOfDay) ? std::fmod(std::floor(timeOfDay), kDay) : 0.0;
  if (wholeSeconds < 0.0)
    wholeSeconds += kDay;
  const int hour = static_cast<int>(wholeSeconds / kHour);
  const int minute = static_cast<int>(std::fmod(wholeSeconds, kHour) / kMinute);
  const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1:%2 %3")
      .arg(clockHour)
      .arg(minute, 2, 10, QLatin1Char('0'))
      .arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString MinutesSecondsText(double seconds)
{
  const auto [minutes, wholeSeconds] = SplitMinutes(WholeSeconds(seconds));
  return Digits(minutes, 2) + QLatin1Char(':') + Digits(wholeSeconds, 2);
}

QString PositionText(const MediaPlayer& player) { return MinutesSecondsText(player.CurrentPosition()); }

QString DurationText(const MediaPlayer& player) { return MinutesSecondsText(player.Duration()); }

#include "text/Waits.h"

#include "interfaces/EventLoop.h"

#include <cmath>

bool WaitSeconds(platform::EventLoop& loop, std::int32_t n)
{
  if (loop.Quitting())
    return false;
  const double timeOfDay = loop.TimeOfDay();
  const double start = std::round(timeOfDay);
  const double remaining = start + static_cast<double>(n) - timeOfDay;
  if (!(remaining > 0.0))
    return true;
  // The time of day only fixes how long to wait; the deadline is on the monotonic clock, so a
  // wait across midnight, when the time of day starts again at 0, lasts as long as any other.
  loop.WaitUntil(loop.Now() + remaining);
  return !loop.Quitting();
}

/*
 * Wraps one event loop timer, whose id doubles as the enabled flag; the destructor stops it
 * because its callback captures this.
 */
#include "window/Timer.h"

#include "platform/events/EventLoop.h"

Timer::Timer(platform::EventLoop& loop, int intervalMs) : m_loop(loop), m_interval(intervalMs) {}

Timer::~Timer() { SetEnabled(false); }

void Timer::SetEnabled(bool enabled)
{
  if (enabled == Enabled())
    return;
  if (enabled) {
    m_id = m_loop.StartTimer(m_interval, [this] {
      if (onTimer)
        onTimer();
    });
  } else {
    m_loop.StopTimer(m_id);
    m_id = 0;
  }
}

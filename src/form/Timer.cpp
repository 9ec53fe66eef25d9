/*
 * Runs onTimer from a repeating loop timer that exists only while the control is enabled and not
 * held back. An m_id of 0 means none is running.
 */
#include "form/Timer.h"

#include "interfaces/EventLoop.h"

Timer::Timer(platform::EventLoop& loop, int intervalMs) : m_loop(loop), m_interval(intervalMs) {}

Timer::~Timer() { Disarm(); }

void Timer::SetEnabled(bool enabled)
{
  m_enabled = enabled;
  m_snooze.Cancel();
  if (enabled)
    Arm();
  else
    Disarm();
}

void Timer::Snooze(double seconds)
{
  if (!m_enabled)
    return;
  Disarm();
  // Assigning the new handle cancels an earlier snooze still waiting.
  m_snooze = m_loop.PostDelayed(seconds, [this] {
    if (m_enabled)
      Arm();
  });
}

void Timer::Sleep()
{
  m_snooze.Cancel();
  Disarm();
}

void Timer::Wake()
{
  if (m_enabled && m_id == 0) {
    m_snooze.Cancel();
    Arm();
  }
}

void Timer::Arm()
{
  // Enabling a ticking timer again does not restart its interval.
  if (m_id != 0)
    return;
  m_id = m_loop.StartTimer(m_interval, [this] {
    if (onTimer)
      onTimer();
  });
}

void Timer::Disarm()
{
  if (m_id == 0)
    return;
  m_loop.StopTimer(m_id);
  m_id = 0;
}

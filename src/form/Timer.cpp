#include "form/Timer.h"

#include "interfaces/EventLoop.h"

Timer::Timer(platform::EventLoop& loop, int intervalMs) : m_loop(loop), m_interval(intervalMs) {}

Timer::~Timer() { Disarm(); }

void Timer::SetEnabled(bool enabled)
{
  m_enabled = enabled;
  ++m_wake;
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
  const std::uint64_t wake = ++m_wake;
  std::weak_ptr<Timer*> self = m_self;
  m_loop.PostDelayed(seconds, [self, wake] {
    if (auto alive = self.lock()) {
      Timer* timer = *alive;
      if (timer->m_enabled && timer->m_wake == wake)
        timer->Arm();
    }
  });
}

void Timer::Wake()
{
  if (m_enabled && m_id == 0) {
    ++m_wake;
    Arm();
  }
}

void Timer::Arm()
{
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

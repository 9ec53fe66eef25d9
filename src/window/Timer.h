#pragma once

#include <functional>

namespace platform {
class EventLoop;
}

/** A timer control: while enabled it calls its Timer handler every Interval milliseconds. */
class Timer {
public:
  Timer(platform::EventLoop& loop, int intervalMs);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return m_id != 0; }
  void SetEnabled(bool enabled);
  int Interval() const { return m_interval; }

  std::function<void()> onTimer;

private:
  platform::EventLoop& m_loop;
  int m_interval;
  int m_id = 0;
};

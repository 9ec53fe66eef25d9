#pragma once

#include "interfaces/EventLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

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

  bool Enabled() const { return m_enabled; }
  /** Enabling a timer that sleeps (Snooze) wakes it at once. */
  void SetEnabled(bool enabled);

  /**
   * Holds the ticks back for `seconds` while the timer stays enabled: for a handler that knows the
   * ticks until then would find nothing to do, so that the program does not wake for them.
   */
  void Snooze(double seconds);
  /**
   * Holds the ticks back until Wake, or until the timer is enabled again, while it stays enabled:
   * for a handler that ticks only when something it watches has changed.
   */
  void Sleep();
  /** Ends a Snooze or a Sleep at once: for a change that may make the next ticks needed sooner. */
  void Wake();

  std::function<void()> onTimer;

private:
  void Arm();
  void Disarm();

  platform::EventLoop& m_loop;
  int m_interval;
  bool m_enabled = false;
  int m_id = 0;
  platform::Posted m_snooze; // the end of a Snooze, dropped by a later one and with the timer
};

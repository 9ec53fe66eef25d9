#pragma once

#include "interfaces/EventLoop.h"

#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace platform {

/**
 * An event loop on a virtual clock, for tests. Time moves only when the loop has nothing left to do
 * at the present moment and a wait or the top-level run asks to go on: a one-second wait costs no
 * real time, and the order of nested events is the same on every run.
 */
class VirtualEventLoop final : public EventLoop {
public:
  /** `timeOfDayAtStart`: the local time of day, in seconds since midnight, at virtual time 0. */
  explicit VirtualEventLoop(double timeOfDayAtStart = 36000.0);

  void DoEvents() override;
  void WaitUntil(double deadline) override;
  void WaitForEvent(double deadline) override;
  int StartTimer(int intervalMs, Task tick) override;
  void StopTimer(int id) override;
  double Now() const override { return m_now; }
  double TimeOfDay() const override;
  void Quit() override;

  /** The top-level run: dispatches everything due until virtual time `until` and stops there. */
  void RunUntil(double until);
  /** RunUntil(Now() + seconds). */
  void RunFor(double seconds) { RunUntil(m_now + seconds); }
  /**
   * Queues `task` for virtual time `at` (or now, when that has passed): a test's script of what
   * happens when, owned by the test for its whole run.
   */
  void PostAt(double at, Task task);
  /** How many tasks, timer ticks included, have been dispatched so far. */
  std::uint64_t Dispatched() const { return m_dispatched; }

protected:
  void Queue(Task task) override;
  void QueueDelayed(double seconds, Task task) override;

private:
  struct Key {
    double at;
    std::uint64_t seq;
    bool operator<(const Key& o) const { return std::tie(at, seq) < std::tie(o.at, o.seq); }
  };
  struct Entry {
    Task task;
    int timerId = 0;
  };

  void Schedule(double at, Entry entry);
  /** Runs the earliest entry if it is due by `limit` and was queued before `seqLimit`. */
  bool RunOne(double limit, std::uint64_t seqLimit);

  double m_now = 0.0;
  double m_timeOfDayAtStart;
  std::uint64_t m_seq = 0;
  std::uint64_t m_dispatched = 0;
  std::map<Key, Entry> m_queue;
  struct TimerState {
    double start;        // when the timer was started
    double interval;     // seconds
    std::uint64_t ticks; // how many ticks have been scheduled
  };
  // Tick k comes at start + k * interval, so a fast timer does not drift by rounding.
  std::map<int, TimerState> m_timers;
  int m_nextTimer = 1;
};

} // namespace platform

/*
 * Runs tasks and timer ticks in a repeatable order on a clock that is a plain number. Posted
 * tasks, delayed tasks and ticks all go through Schedule into one queue, sorted by time and then
 * by order of queuing, and RunOne takes out and runs one entry at a time. The pumps and waits are
 * loops around RunOne, with their own limits on time and sequence number.
 */
#include "system/events/VirtualEventLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {
constexpr double kDay = 86400.0;
constexpr auto kAnySeq = std::numeric_limits<std::uint64_t>::max();
} // namespace

VirtualEventLoop::VirtualEventLoop(double timeOfDayAtStart) : m_timeOfDayAtStart(timeOfDayAtStart) {}

double VirtualEventLoop::TimeOfDay() const { return std::fmod(m_timeOfDayAtStart + m_now, kDay); }

void VirtualEventLoop::Schedule(double at, Entry entry)
{
  // A past time becomes now, and the growing sequence number keeps keys unique, so tasks for the
  // same moment stay in the order queued.
  m_queue.emplace(Key{at < m_now ? m_now : at, m_seq++}, std::move(entry));
}

void VirtualEventLoop::Queue(Task task) { Schedule(m_now, Entry{std::move(task)}); }

void VirtualEventLoop::QueueDelayed(double seconds, Task task) { Schedule(m_now + seconds, Entry{std::move(task)}); }

void VirtualEventLoop::PostAt(double at, Task task) { Schedule(at, Entry{std::move(task)}); }

int VirtualEventLoop::StartTimer(int intervalMs, Task tick)
{
  const int id = m_nextTimer++;
  // The 1 ms floor matters: with an interval of 0 the next tick would be due at once, and
  // WaitUntil would never finish.
  TimerState& timer = m_timers[id] = TimerState{m_now, (intervalMs < 1 ? 1 : intervalMs) / 1000.0, 1};
  Schedule(timer.start + timer.interval, Entry{std::move(tick), id});
  return id;
}

void VirtualEventLoop::StopTimer(int id) { m_timers.erase(id); }

bool VirtualEventLoop::RunOne(double limit, std::uint64_t seqLimit)
{
  while (!m_queue.empty()) {
    auto it = m_queue.begin();
    if (it->first.at > limit)
      return false;
    if (it->first.seq >= seqLimit && it->first.at <= m_now) {
      // Only entries queued before the pump started count as pending for DoEvents.
      auto next = std::find_if(m_queue.begin(), m_queue.end(),
                               [&](const auto& e) { return e.first.at > m_now || e.first.seq < seqLimit; });
      if (next == m_queue.end() || next->first.at > m_now)
        return false;
      it = next;
    }
    Entry entry = std::move(it->second);
    const double at = it->first.at;
    m_queue.erase(it);
    if (entry.timerId != 0) {
      auto timer = m_timers.find(entry.timerId);
      if (timer == m_timers.end())
        continue; // stopped; its pending tick is dropped
      TimerState& state = timer->second;
      ++state.ticks;
      // The next tick is queued before this one runs, so a tick that waits in a nested loop still
      // lets later ones through. Started at 2.0 with 15 ms, the second is due at 2.03.
      Schedule(state.start + static_cast<double>(state.ticks) * state.interval, Entry{entry.task, entry.timerId});
    }
    if (at > m_now)
      m_now = at;
    ++m_dispatched;
    entry.task();
    return true;
  }
  return false;
}

void VirtualEventLoop::DoEvents()
{
  if (m_quitting)
    return;
  Nesting nesting(*this);
  // Whatever is queued from here on gets this number or a higher one, so a task that requeues
  // itself cannot keep the pump going.
  const std::uint64_t seqLimit = m_seq;
  while (!m_quitting && RunOne(m_now, seqLimit)) {
  }
}

void VirtualEventLoop::WaitUntil(double deadline)
{
  Nesting nesting(*this);
  while (!m_quitting && RunOne(deadline, kAnySeq)) {
  }
  if (!m_quitting && deadline > m_now)
    m_now = deadline;
}

void VirtualEventLoop::WaitForEvent(double deadline)
{
  Nesting nesting(*this);
  if (m_quitting)
    return;
  bool ran = false;
  const std::uint64_t seqLimit = m_seq;
  while (!m_quitting && RunOne(m_now, seqLimit))
    ran = true;
  if (ran || m_quitting)
    return;
  if (!RunOne(deadline, kAnySeq) && deadline > m_now)
    m_now = deadline;
}

void VirtualEventLoop::RunUntil(double until)
{
  // An earlier Quit is forgotten here; the nested waits leave the flag set.
  m_quitting = false;
  while (!m_quitting && (RunIdleTasks() || RunOne(until, kAnySeq))) {
  }
  if (!m_quitting && until > m_now)
    m_now = until;
}

void VirtualEventLoop::Quit() { m_quitting = true; }

} // namespace platform

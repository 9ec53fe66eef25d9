/*
 * Hands queued lines to a callback no faster than a token bucket allows. Each push joins one of
 * two lanes and runs Drain, which empties the urgent lane first. When tokens run out, Drain posts
 * a single delayed wake-up that runs it again.
 */
#include "platform/pacing/FloodQueue.h"

#include "interfaces/EventLoop.h"

#include <algorithm>
#include <utility>

namespace pacing {

// An interval of 2.0 earns 0.5 tokens a second; 0 or less turns pacing off. A burst below 1 could
// never hold a whole token.
FloodQueue::FloodQueue(platform::EventLoop& loop, int burst, double interval, Sender send)
    : m_loop(loop), m_send(std::move(send)),
      m_bucket(std::max(burst, 1), interval > 0.0 ? 1.0 / interval : 0.0, loop.Now())
{
}

FloodQueue::~FloodQueue() = default;

void FloodQueue::Push(QByteArray line)
{
  m_lines.push_back(std::move(line));
  Drain();
}

void FloodQueue::PushFront(QByteArray line)
{
  m_urgent.push_front(std::move(line));
  Drain();
}

void FloodQueue::PushUrgent(QByteArray line)
{
  m_urgent.push_back(std::move(line));
  Drain();
}

void FloodQueue::Hold() { m_held = true; }

void FloodQueue::Resume()
{
  m_held = false;
  m_bucket.Fill(m_loop.Now());
  Drain();
}

void FloodQueue::Clear()
{
  m_urgent.clear();
  m_lines.clear();
}

std::deque<QByteArray> FloodQueue::TakeAll()
{
  std::deque<QByteArray> all = std::exchange(m_urgent, {});
  for (QByteArray& line : m_lines)
    all.push_back(std::move(line));
  m_lines.clear();
  return all;
}

void FloodQueue::Drain()
{
  if (m_held)
    return;
  const double now = m_loop.Now();
  // `m_held` is checked again for each line because the callback may call Hold.
  while (Pending() > 0 && !m_held && m_bucket.Take(now)) {
    std::deque<QByteArray>& lane = m_urgent.empty() ? m_lines : m_urgent;
    QByteArray line = std::move(lane.front());
    lane.pop_front();
    m_send(line);
  }
  if (Pending() == 0 || m_held || m_wakeScheduled)
    return;
  m_wakeScheduled = true;
  m_wake = m_loop.PostDelayed(m_bucket.SecondsUntilOne(), [this] {
    m_wakeScheduled = false;
    Drain();
  });
}

} // namespace pacing

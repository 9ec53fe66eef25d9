/*
 * Limits the rate of outgoing lines: a burst goes at once, then one line per interval. Each push,
 * Resume and wake-up ends in Drain, which refills the allowance from the time passed, sends what
 * it covers, urgent lines first, and posts a single wake-up for the rest.
 */
#include "platform/irc/FloodQueue.h"

#include "interfaces/EventLoop.h"

#include <algorithm>
#include <utility>

namespace irc {

namespace {
// A wake-up computed on floating-point seconds may land a hair early; that still counts as due.
constexpr double kSlack = 1e-9;
} // namespace

FloodQueue::FloodQueue(platform::EventLoop& loop, int burst, double interval, Sender send)
    : m_loop(loop), m_burst(std::max(burst, 1)), m_interval(std::max(interval, 0.0)), m_send(std::move(send)),
      m_allowance(m_burst), m_refilledAt(loop.Now()), m_self(std::make_shared<FloodQueue*>(this))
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
  // Of two lines waiting here, the one pushed last goes first.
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
  m_allowance = m_burst;
  m_refilledAt = m_loop.Now();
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

void FloodQueue::Refill()
{
  const double now = m_loop.Now();
  // Handled apart, as the other branch divides by the interval.
  if (m_interval <= 0.0)
    m_allowance = m_burst;
  else
    m_allowance = std::min(m_burst, m_allowance + (now - m_refilledAt) / m_interval);
  m_refilledAt = now;
}

void FloodQueue::Drain()
{
  if (m_held)
    return;
  Refill();
  while (Pending() > 0 && m_allowance >= 1.0 - kSlack && !m_held) {
    m_allowance -= 1.0;
    std::deque<QByteArray>& lane = m_urgent.empty() ? m_lines : m_urgent;
    // The line leaves its queue before m_send runs, so a push or Clear from within the sender
    // finds the queues consistent.
    QByteArray line = std::move(lane.front());
    lane.pop_front();
    m_send(line);
  }
  if (Pending() == 0 || m_held || m_wakeScheduled)
    return;
  m_wakeScheduled = true;
  std::weak_ptr<FloodQueue*> self = m_self;
  // With 0.25 left and an interval of 2 seconds, the wait is 1.5 seconds. The weak pointer makes a
  // wake-up after destruction do nothing.
  m_loop.PostDelayed((1.0 - m_allowance) * m_interval, [self] {
    if (auto alive = self.lock()) {
      (*alive)->m_wakeScheduled = false;
      (*alive)->Drain();
    }
  });
}

} // namespace irc

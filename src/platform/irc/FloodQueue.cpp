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
      m_allowance(m_burst), m_refilledAt(loop.Now())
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
  m_lines.push_front(std::move(line));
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

void FloodQueue::Clear() { m_lines.clear(); }

std::deque<QByteArray> FloodQueue::TakeAll() { return std::exchange(m_lines, {}); }

void FloodQueue::Refill()
{
  const double now = m_loop.Now();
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
  while (!m_lines.empty() && m_allowance >= 1.0 - kSlack && !m_held) {
    m_allowance -= 1.0;
    QByteArray line = std::move(m_lines.front());
    m_lines.pop_front();
    m_send(line);
  }
  if (m_lines.empty() || m_held || m_wakeScheduled)
    return;
  m_wakeScheduled = true;
  m_wake = m_loop.PostDelayed((1.0 - m_allowance) * m_interval, [this] {
    m_wakeScheduled = false;
    Drain();
  });
}

} // namespace irc

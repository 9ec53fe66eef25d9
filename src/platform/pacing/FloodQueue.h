#pragma once

#include "interfaces/EventLoop.h"
#include "platform/pacing/TokenBucket.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace platform {
class EventLoop;
}

namespace pacing {

/**
 * Paces the lines sent to a chat server so that it never drops the connection for flooding: up to
 * `burst` lines go out at once, then one every `interval` seconds; a quiet spell earns the burst
 * back. No line is dropped and the order is kept. The pacing runs on the loop's clock (delayed
 * tasks), so it costs nothing while idle and follows a virtual clock in tests.
 */
class FloodQueue {
public:
  using Sender = std::function<void(const QByteArray& line)>;

  FloodQueue(platform::EventLoop& loop, int burst, double interval, Sender send);
  ~FloodQueue();
  FloodQueue(const FloodQueue&) = delete;
  FloodQueue& operator=(const FloodQueue&) = delete;

  /** Queues `line` after the others; it goes out at once when the pace allows. */
  void Push(QByteArray line);
  /** Queues `line` ahead of every waiting line. */
  void PushFront(QByteArray line);
  /**
   * Queues `line` after the other urgent lines but ahead of every ordinary one (a person's line
   * overtakes a long listing, whose own order stays); the pace is the same for both.
   */
  void PushUrgent(QByteArray line);

  /** Holds every line (there is no connection to send them on) until Resume. */
  void Hold();
  /** Starts sending again, with the full burst (a new connection has a fresh allowance). */
  void Resume();
  /** Drops every waiting line. */
  void Clear();

  /** Takes every waiting line out, oldest first, without pacing. */
  std::deque<QByteArray> TakeAll();

  std::size_t Pending() const { return m_urgent.size() + m_lines.size(); }

private:
  void Drain();

  platform::EventLoop& m_loop;
  Sender m_send;

  std::deque<QByteArray> m_urgent; // sent first
  std::deque<QByteArray> m_lines;
  TokenBucket m_bucket; // a line a token
  bool m_held = false;
  bool m_wakeScheduled = false;
  // The scheduled wake-up, dropped with the queue.
  platform::Posted m_wake;
};

} // namespace pacing

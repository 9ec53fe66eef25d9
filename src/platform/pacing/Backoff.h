#pragma once

#include <algorithm>

namespace pacing {

/**
 * The wait before the next attempt after a failure: `first`, then twice as long after each failure,
 * up to `most`; Reset (on a success) starts again from `first`. For a connection that reconnects, a
 * room entered again, a stream sent again.
 */
class Backoff {
public:
  Backoff(double first, double most) : m_first(first), m_most(most), m_next(first) {}

  /** The wait before this attempt; the next one waits twice as long (up to `most`). */
  double Next()
  {
    const double wait = m_next;
    m_next = std::min(m_next * 2, m_most);
    return wait;
  }
  /** The wait that Next will give, without taking it. */
  double Peek() const { return m_next; }
  void Reset() { m_next = m_first; }

private:
  double m_first;
  double m_most;
  double m_next;
};

} // namespace pacing

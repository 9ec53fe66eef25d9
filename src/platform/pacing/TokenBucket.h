#pragma once

#include <algorithm>

namespace pacing {

/**
 * A token bucket on the caller's clock: it holds up to `burst` tokens and earns `perSecond` more each
 * second (a rate of 0 or less: always full). Taking a token is allowed while one is there; a quiet
 * spell earns the burst back.
 */
class TokenBucket {
public:
  TokenBucket(double burst, double perSecond, double now)
      : m_burst(burst), m_perSecond(perSecond), m_tokens(burst), m_at(now)
  {
  }

  /** Adds what the time since the last look earned, up to the burst. */
  void Refill(double now)
  {
    m_tokens = m_perSecond <= 0.0 ? m_burst : std::min(m_burst, m_tokens + (now - m_at) * m_perSecond);
    m_at = now;
  }
  /** Refills, then takes a token if one is there (a hair short of one counts: clocks of doubles). */
  bool Take(double now)
  {
    Refill(now);
    if (m_tokens < 1.0 - kSlack)
      return false;
    m_tokens -= 1.0;
    return true;
  }
  /** The whole burst again, from `now` (a fresh start, as a new connection has). */
  void Fill(double now)
  {
    m_tokens = m_burst;
    m_at = now;
  }
  double Tokens() const { return m_tokens; }
  double Burst() const { return m_burst; }
  /** How long from the last look until a token is there. */
  double SecondsUntilOne() const { return m_perSecond <= 0.0 ? 0.0 : std::max(0.0, 1.0 - m_tokens) / m_perSecond; }

private:
  // A wake-up computed on floating-point seconds may land a hair early; that still counts as due.
  static constexpr double kSlack = 1e-9;

  double m_burst;
  double m_perSecond;
  double m_tokens;
  double m_at;
};

} // namespace pacing

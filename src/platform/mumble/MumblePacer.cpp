#include "platform/mumble/MumblePacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace mumble {

MumblePacer::MumblePacer(platform::EventLoop& loop, int burst, double perSecond, double margin, Sender send)
    : m_loop(loop), m_burst(std::max(1, burst)), m_perSecond(perSecond > 0 ? perSecond : 1.0),
      m_margin(std::max(0.0, margin)), m_send(std::move(send)), m_lastDrain(loop.Now()), m_posts(loop)
{
}

MumblePacer::~MumblePacer() = default;

void MumblePacer::Push(QByteArray text)
{
  m_texts.push_back(std::move(text));
  Drain();
}

void MumblePacer::PushControl(QByteArray frame)
{
  m_controls.push_back(std::move(frame));
  Drain();
}

void MumblePacer::Restart()
{
  m_controls.clear();
  // One token is kept back: mumble-server 1.3 was seen to drop the fifth of five messages sent at once.
  m_tokens = 1;
  m_lastDrain = m_loop.Now();
  Drain();
}

void MumblePacer::Hold() { m_held = true; }

void MumblePacer::Resume()
{
  m_held = false;
  Drain();
}

void MumblePacer::Clear()
{
  m_texts.clear();
  m_controls.clear();
}

std::size_t MumblePacer::Flush(double seconds)
{
  const double deadline = m_loop.Now() + seconds;
  m_controls.clear();
  while (!m_texts.empty() && m_loop.Now() < deadline) {
    if (!Take()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const QByteArray text = std::move(m_texts.front());
    m_texts.pop_front();
    if (m_send)
      m_send(Item{false, text});
  }
  const std::size_t left = std::exchange(m_texts, {}).size();
  return left;
}

bool MumblePacer::Take()
{
  // The server's bucket: it loses whole tokens for the whole seconds since it last lost one. We count a
  // second only once `margin` more has passed, as the server may see our message earlier than we sent
  // the last one, relatively.
  const double now = m_loop.Now();
  const double elapsed = now - m_lastDrain - m_margin;
  const auto drained = elapsed > 0 ? static_cast<int>(std::floor(elapsed * m_perSecond)) : 0;
  if (drained > 0) {
    m_tokens = std::max(0, m_tokens - drained);
    m_lastDrain = now;
  }
  if (m_tokens >= m_burst)
    return false;
  ++m_tokens;
  return true;
}

void MumblePacer::Drain()
{
  while (!m_controls.empty() || (!m_held && !m_texts.empty())) {
    if (!Take()) {
      if (m_wakeScheduled)
        return;
      m_wakeScheduled = true;
      const double wake = std::max(0.01, m_lastDrain + 1.0 / m_perSecond + m_margin - m_loop.Now() + 0.001);
      m_posts.PostDelayed(wake, [this] {
        m_wakeScheduled = false;
        Drain();
      });
      return;
    }
    Item item;
    if (!m_controls.empty()) {
      item.control = true;
      item.bytes = std::move(m_controls.front());
      m_controls.pop_front();
    } else {
      item.bytes = std::move(m_texts.front());
      m_texts.pop_front();
    }
    if (m_send)
      m_send(item);
  }
}

} // namespace mumble

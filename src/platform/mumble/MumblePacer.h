#pragma once

#include "interfaces/EventLoop.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <functional>

namespace mumble {

/**
 * Paces what the server rate-limits (text messages, and the moves and channels the room asks for)
 * so that the server drops none: it keeps a copy of the server's own bucket, which starts (nearly)
 * empty with each connection, takes one token a message up to `burst`, and loses one token for every whole
 * second since it last lost one. A message goes out only when the server's bucket is sure to take it,
 * with `margin` seconds for the network's jitter; otherwise it waits, in order, and the queue wakes up
 * when the next token has drained. Runs on the loop's clock (delayed tasks), idle while nothing waits.
 *
 * Text waits while the queue is held (the room is out of its channel); control messages (PushControl)
 * go ahead of all text and are never held.
 */
class MumblePacer {
public:
  struct Item {
    bool control = false;
    QByteArray bytes;
  };
  using Sender = std::function<void(const Item& item)>;

  MumblePacer(platform::EventLoop& loop, int burst, double perSecond, double margin, Sender send);
  ~MumblePacer();
  MumblePacer(const MumblePacer&) = delete;
  MumblePacer& operator=(const MumblePacer&) = delete;

  /** Queues a text after the others. */
  void Push(QByteArray text);
  /** Queues a control message ahead of every text. */
  void PushControl(QByteArray frame);
  /** A new connection: the server's bucket is empty; what waits of control is dropped, text kept. */
  void Restart();
  /** Holds the texts until Resume. */
  void Hold();
  void Resume();
  /** Drops everything waiting. */
  void Clear();

  /**
   * At the end, when no loop runs any more: sends the waiting texts as the server's bucket takes them,
   * sleeping between them, for at most `seconds`; what is left then is dropped, and counted.
   */
  std::size_t Flush(double seconds);

  std::size_t Pending() const { return m_texts.size() + m_controls.size(); }

private:
  /** Whether the server's bucket takes one more message now; takes its token when it does. */
  bool Take();
  void Drain();

  platform::EventLoop& m_loop;
  const int m_burst;
  const double m_perSecond;
  const double m_margin;
  Sender m_send;

  std::deque<QByteArray> m_texts;
  std::deque<QByteArray> m_controls;
  int m_tokens = 0;
  double m_lastDrain = 0.0;
  bool m_held = false;
  bool m_wakeScheduled = false;
  platform::Posts m_posts;
};

} // namespace mumble

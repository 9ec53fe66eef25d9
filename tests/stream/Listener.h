#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <vector>

struct mpg123_handle_struct;

/** What a listener heard: its left channel, decoded, at the stream's rate. */
struct Heard {
  long rate = 0;
  int channels = 0;
  std::vector<float> left;

  double Seconds() const { return rate > 0 ? static_cast<double>(left.size()) / static_cast<double>(rate) : 0.0; }
  /** The root mean square of the samples. */
  double Rms() const;
  /** The pitch of a sine, from its upward zero crossings (with a little hysteresis); 0 when none. */
  double Frequency() const;
};

/**
 * A listener of an Icecast mount, as any player is one: an HTTP GET of the mount, then MP3 bytes
 * for as long as it listens, decoded by libmpg123 as they arrive.
 */
class Listener {
public:
  Listener(quint16 port, const QString& mount);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  /** Whether the server answered "200 OK" and sends audio; waits for the answer first. */
  bool TunedIn();
  /** Listens until `seconds` of audio have been decoded (or a generous time has passed) and returns them. */
  Heard Hear(double seconds);
  /** MP3 bytes received so far. */
  qint64 BytesReceived() const { return m_received; }
  /** Reads and decodes what has come, waiting up to `timeoutMs` for something; false when nothing came. */
  bool Pump(int timeoutMs) { return ReadSome(timeoutMs); }
  /** Frames decoded since the listener tuned in, at the stream's rate. */
  qint64 FramesDecoded() const { return m_decoded; }
  long Rate() const { return m_pending.rate; }

private:
  bool ReadSome(int timeoutMs);
  void Decode(const QByteArray& bytes);

  QTcpSocket m_socket;
  QByteArray m_header;
  bool m_answered = false;
  bool m_ok = false;
  qint64 m_received = 0;
  qint64 m_decoded = 0;
  mpg123_handle_struct* m_decoder = nullptr;
  Heard m_pending;
};

#pragma once

#include "support/PythonPeer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/**
 * A fake IRC server (fake_server.py) on a loopback port, in a process of its own: it sends what the
 * test tells it, hostile lines and floods included, and reports every line tunzel sends it.
 */
class FakeServer : public PythonPeer {
public:
  explicit FakeServer(platform::QtEventLoop& loop);

  /** Waits until the server listens; false (with `error`) when it did not. */
  bool Started(double seconds = 60.0);
  quint16 Port() const { return m_port; }

  void Send(const QStringList& lines);
  /** Sends `line` ("{n}" counting up) `rate` times a second for `seconds`. */
  void Flood(const QString& line, int rate, double seconds);
  /** Ends the client's connection. */
  void Drop();
  /** Reads nothing more of the client's connection: what tunzel sends piles up on its side. */
  void Deaf();

  /** Waits until tunzel has sent a line that `match` accepts; its index in `received`, or -1. */
  qsizetype WaitFor(const std::function<bool(const QString& line)>& match, double seconds = 60.0, qsizetype from = 0);
  bool Heard(const QString& line, double seconds = 60.0)
  {
    return WaitFor([&](const QString& l) { return l == line; }, seconds) >= 0;
  }
  /**
   * Welcomes tunzel as `nick` (with `isupport` tokens, if any) once it has registered (from line
   * `from` of `received` on), and lets it into the lounge.
   */
  bool Welcome(const QString& nick, const QString& isupport = {}, qsizetype from = 0);

  QStringList received;
  /** When each line of `received` arrived, on the loop's clock. */
  std::vector<double> receivedAt;
  int connections = 0;
  bool flooded = false;
  qint64 floodSent = 0;

private:
  void Took(const QJsonObject& event) override;

  quint16 m_port = 0;
};

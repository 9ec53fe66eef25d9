#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class QtEventLoop;
}

/**
 * Another member of the test network: a real IRC client (python3-irc) that the test scripts, and
 * that reports everything it sees. Its events are JSON objects with "ev" naming the kind.
 */
class IrcPeer {
public:
  IrcPeer(platform::QtEventLoop& loop, quint16 port, const QString& nick, const QString& password = {});
  ~IrcPeer();
  IrcPeer(const IrcPeer&) = delete;
  IrcPeer& operator=(const IrcPeer&) = delete;

  /** Waits until the server has welcomed the peer; false (with `error`) when it did not. */
  bool SignedOn(double seconds = 60.0);
  /** Joins `channel` and waits until the server confirms it. */
  bool Join(const QString& channel, double seconds = 60.0);
  void Say(const QString& target, const QString& text);
  void Action(const QString& target, const QString& text);
  void Notice(const QString& target, const QString& text);
  /** Writes all of `texts` to the server at once. */
  void Flood(const QString& target, const QStringList& texts);
  void Raw(const QString& line);

  /** Waits for an event, among all since the peer started, that `match` accepts. */
  bool WaitFor(const std::function<bool(const QJsonObject&)>& match, double seconds = 60.0);
  /** What `nick` said to `target`, in order, exactly as it came (formatting codes included). */
  QStringList MessagesFrom(const QString& nick, const QString& target) const;
  /** Waits until `nick` has said at least `count` lines to `target`. */
  bool WaitForMessages(const QString& nick, const QString& target, int count, double seconds = 60.0);

  const std::vector<QJsonObject>& Events() const { return m_events; }
  /** What the peer's program wrote on its standard error (a failing test shows it). */
  QString Errors() const { return m_stderr; }
  QString nick;
  QString error;

private:
  void Command(QJsonObject command);
  void ReadEvents();

  platform::QtEventLoop& m_loop;
  std::unique_ptr<QProcess> m_process;
  QByteArray m_partial;
  std::vector<QJsonObject> m_events;
  QString m_stderr;
};

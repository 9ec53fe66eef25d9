#pragma once

#include "support/PythonPeer.h"

#include <QString>
#include <QStringList>

/**
 * Another member of the test network: a real IRC client (python3-irc) that the test scripts, and
 * that reports everything it sees. Its events are JSON objects with "ev" naming the kind.
 */
class IrcPeer : public PythonPeer {
public:
  IrcPeer(platform::QtEventLoop& loop, quint16 port, const QString& nick, const QString& password = {});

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

  /** What `nick` said to `target`, in order, exactly as it came (formatting codes included). */
  QStringList MessagesFrom(const QString& nick, const QString& target) const;
  /** Waits until `nick` has said at least `count` lines to `target`. */
  bool WaitForMessages(const QString& nick, const QString& target, int count, double seconds = 60.0);

  QString nick;
};

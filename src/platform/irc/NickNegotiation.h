#pragma once

#include <QString>

namespace irc {

/**
 * The nick asked for while registering: the screen name made a nick, cut to the server's length,
 * then given a suffix ("_", "_2", ...) each time the server says it is taken. A nick the server
 * calls erroneous is cut to the shortest length every network takes, and when that does not help
 * the fallback nick is tried instead.
 */
class NickNegotiation {
public:
  /** `name` as a nick the network accepts: letters, digits and "[]\`_^{|}-", not opening with a digit or "-". */
  static QString NickFor(const QString& name);

  /** Starts over with the nick for `name`. */
  void Start(const QString& name);
  /** A new connection starts from the wanted nick again, without a suffix. */
  void Restart() { m_attempt = 0; }
  /** The server's NICKLEN, when it told it (0: not told). */
  void SetLimit(int length);

  /** The nick to ask for now. */
  QString Candidate() const;
  /** The nick wanted, without a suffix: the one taken back once it is free again. */
  QString Wanted() const;
  /** Whether `nick`, as a server may give it, can be a screen name: no "!", ":", space or control character. */
  static bool FitsScreenName(const QString& nick);
  /** The server refused the candidate: false when no more nicks are worth trying. */
  bool Refused(bool erroneous);

private:
  QString m_wanted;
  int m_attempt = 0;
  int m_limit = 0;       // what the nick is cut to; 0: not cut
  int m_serverLimit = 0; // the server's NICKLEN, once told
};

} // namespace irc

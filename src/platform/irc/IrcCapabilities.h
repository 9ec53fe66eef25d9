#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace irc {

struct IrcMessage;

/**
 * IRCv3 capability negotiation while signing on, and logging in to an account with SASL PLAIN, as lines in and lines
 * out, with no connection of its own.
 *
 * Begin asks for the server's capabilities ("CAP LS 302") ahead of NICK and USER, which holds the server's welcome
 * back; of those offered, tunzel requests the ones it uses (server-time, batch, message-tags, away-notify,
 * account-tag, echo-message, znc.in/playback) and, with an account, "sasl" (with PLAIN among its mechanisms, where it
 * names them). The credentials go out base64-encoded in pieces of 400 bytes, and "CAP END" lets registration finish,
 * whether the login worked or not. A failed login (the server's 904 or 905 and their text, no "sasl" on offer, a
 * refused request, a server that does not know CAP) is noted once and signing on goes on without the account; a
 * server without capabilities is no failure without an account.
 *
 * The password is asked for only when the server is ready for it, and every copy made of it here is overwritten once
 * it is sent.
 */
class IrcCapabilities {
public:
  /** A line for the server, serialised and ending in CR LF. */
  std::function<void(const QByteArray& line)> onSend;
  /** Something the person running tunzel should read: a warning, a failed or a successful login. Each text once. */
  std::function<void(const QString& note)> onNote;
  /** The account's password, asked for each time a login needs it; what it returns is wiped once sent. */
  std::function<QString()> onPassword;
  /** The server offered more than can be kept (kOfferedLimit capabilities): the connection is to end, for `why`. */
  std::function<void(const QString& why)> onBroken;

  IrcCapabilities(QString account, bool tls);
  IrcCapabilities(const IrcCapabilities&) = delete;
  IrcCapabilities& operator=(const IrcCapabilities&) = delete;

  /** A connection is up and registration starts: sends "CAP LS 302". */
  void Begin();
  /**
   * One message from the server. True when it was part of the negotiation and needs nothing else; the welcome (001)
   * is never taken, though it ends a negotiation that the server skipped.
   */
  bool Handle(const IrcMessage& message);

  /** Whether registration is held back by the negotiation (between Begin and "CAP END"). */
  bool Negotiating() const { return m_step != Step::Idle && m_step != Step::Done; }
  /** Whether the server granted `capability` (lower-case) on this connection. */
  bool Enabled(const QString& capability) const { return m_enabled.contains(capability); }
  /** The account the server said we are logged in as (900) on this connection; empty when none. */
  QString LoggedInAs() const { return m_loggedInAs; }

  /** The largest piece of an AUTHENTICATE payload. */
  static constexpr int kChunkBytes = 400;
  /** The most capabilities a server's list may offer; real servers offer a few dozen. */
  static constexpr qsizetype kOfferedLimit = 1000;

private:
  enum class Step { Idle, Listing, Requesting, Mechanism, Answered, Done };

  void CapabilityReply(const IrcMessage& message);
  void Challenged(const QString& piece);
  /** A reply of the SASL exchange (900 to 908): true when it was one. */
  bool SaslReply(const IrcMessage& message);
  QString FailureReason(const IrcMessage& message) const;
  /** The replies of a server that cannot or will not negotiate: true when the message is taken. */
  bool OtherReply(const IrcMessage& message);
  void Listed();
  void Acknowledged(const QStringList& capabilities);
  void Answer();
  void Fail(const QString& why);
  void End();
  void Note(const QString& note);
  void Send(const QByteArray& line);

  const QString m_account;
  const bool m_tls;
  Step m_step = Step::Idle;
  QStringList m_offered;
  QStringList m_requested;
  QSet<QString> m_enabled;
  QString m_mechanisms; // what a 908 named
  QByteArray m_challenge;
  QString m_loggedInAs;
  QSet<QString> m_noted;
};

} // namespace irc

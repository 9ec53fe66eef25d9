#pragma once

#include "platform/irc/IrcMessage.h"

#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <functional>
#include <vector>

namespace platform {
class QtEventLoop;
}

/**
 * A bare IRC client on a plain socket, for what a harness or a test asks the server itself: is a service there,
 * register an account, WHOIS a member. It answers PING and keeps every line it got.
 */
class RawIrcClient {
public:
  /** Connects and registers as `nick`, sending the lines of `first` (CAP LS 302, say) ahead of NICK and USER. */
  RawIrcClient(platform::QtEventLoop& loop, quint16 port, const QString& nick, const QStringList& first = {});
  ~RawIrcClient();
  RawIrcClient(const RawIrcClient&) = delete;
  RawIrcClient& operator=(const RawIrcClient&) = delete;

  /** Waits until the server has welcomed the client; false (with `error`) when it did not. */
  bool SignedOn(double seconds = 60.0);
  void Send(const QString& line);
  /**
   * Waits for a message from the server, among those after the first `from`, that `match` accepts; its index in
   * `messages`, or -1 after `seconds` or when the connection ended.
   */
  int WaitFor(const std::function<bool(const irc::IrcMessage&)>& match, double seconds = 60.0, std::size_t from = 0);

  /** The account the server's WHOIS shows for `nick` (numeric 330); empty when none. */
  QString AccountOf(const QString& nick, double seconds = 60.0);

  std::vector<irc::IrcMessage> messages;
  QString nick;
  QString error;

private:
  void Read();

  platform::QtEventLoop& m_loop;
  QTcpSocket m_socket;
  QByteArray m_partial;
  bool m_closed = false;
};

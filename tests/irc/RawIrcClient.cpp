/*
 * Speaks just enough IRC for a test to sign on and question a server. Read cuts the socket's bytes
 * into messages and appends them to a list, which the waiting methods search by index while the
 * event loop runs. Nothing here removes a message, so an index stays good, and a search can start
 * at the size noted before a request.
 */
#include "RawIrcClient.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QHostAddress>

RawIrcClient::RawIrcClient(platform::QtEventLoop& loop, quint16 port, const QString& clientNick,
                           const QStringList& first)
    : nick(clientNick), m_loop(loop)
{
  QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { Read(); });
  QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { m_closed = true; });
  QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket, [this] {
    m_closed = true;
    error = m_socket.errorString();
  });
  // The connection need not be up yet: Qt buffers the lines written below and sends them once it
  // is.
  m_socket.connectToHost(QHostAddress::LocalHost, port);
  for (const QString& line : first)
    Send(line);
  Send(QStringLiteral("NICK ") + nick);
  Send(QStringLiteral("USER harness 0 * :tunzel test harness"));
}

RawIrcClient::~RawIrcClient()
{
  if (m_socket.state() == QAbstractSocket::ConnectedState) {
    Send(QStringLiteral("QUIT :done"));
    m_socket.flush();
    m_socket.disconnectFromHost();
  }
  m_socket.abort();
}

void RawIrcClient::Send(const QString& line) { m_socket.write(line.toUtf8() + "\r\n"); }

void RawIrcClient::Read()
{
  // A read may end inside a line: "PI" waits here until "NG :x" and its newline have come.
  m_partial += m_socket.readAll();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    QByteArray line = m_partial.left(newline);
    m_partial.remove(0, newline + 1);
    if (line.endsWith('\r'))
      line.chop(1);
    auto message = irc::IrcMessage::Parse(line);
    if (!message)
      continue;
    if (message->command == u"PING")
      Send(QStringLiteral("PONG :") + message->Param(0));
    messages.push_back(std::move(*message));
  }
}

int RawIrcClient::WaitFor(const std::function<bool(const irc::IrcMessage&)>& match, double seconds, std::size_t from)
{
  int found = -1;
  // Kept between polls, so that `match` sees each message once.
  std::size_t seen = from;
  ::WaitFor(
      m_loop,
      [&] {
        for (; seen < messages.size(); ++seen)
          if (match(messages[seen])) {
            found = static_cast<int>(seen);
            return true;
          }
        // Looked at after the messages, so the last lines before a disconnect still count.
        return m_closed;
      },
      seconds);
  return found;
}

bool RawIrcClient::SignedOn(double seconds)
{
  if (WaitFor([](const irc::IrcMessage& m) { return m.command == u"001"; }, seconds) >= 0)
    return true;
  error = QStringLiteral("%1 was not welcomed: %2").arg(nick, error.isEmpty() ? QStringLiteral("no 001") : error);
  return false;
}

QString RawIrcClient::AccountOf(const QString& member, double seconds)
{
  // Noted before sending, so that the end of an earlier WHOIS is not taken for this one's.
  const std::size_t from = messages.size();
  Send(QStringLiteral("WHOIS ") + member);
  const int end =
      WaitFor([&](const irc::IrcMessage& m) { return m.command == u"318" && irc::SameIrcName(m.Param(1), member); },
              seconds, from);
  if (end < 0)
    return QString();
  // Numeric 318 closes the answer, so the member's 330 must stand before it.
  for (std::size_t i = from; i < static_cast<std::size_t>(end); ++i)
    if (messages[i].command == u"330" && irc::SameIrcName(messages[i].Param(1), member))
      return messages[i].Param(2);
  return QString();
}

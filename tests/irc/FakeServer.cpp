/*
 * Drives a scripted server process for the tests: commands go out as JSON objects whose "do" names
 * the action, and the process's reports come back through Took, which stores them in the public
 * fields. The waiting methods run the event loop until those fields satisfy them. Started has to
 * succeed before the port means anything. Welcome combines waiting and sending to take a client
 * through registration and into the channel.
 */
#include "FakeServer.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QJsonArray>
#include <QJsonObject>

FakeServer::FakeServer(platform::QtEventLoop& loop)
    : PythonPeer(loop, QStringLiteral(TUNZEL_SOURCE_DIR "/tests/irc/fake_server.py"), {})
{
}

bool FakeServer::Started(double seconds)
{
  // The wait also ends when the process dies, so that a failed start does not use up the whole
  // time; the port is therefore checked again afterwards.
  if (::WaitFor(
          m_loop, [this] { return m_port != 0 || !Running(); }, seconds) &&
      m_port != 0)
    return true;
  error = QStringLiteral("the fake server did not start: ") + Errors();
  return false;
}

void FakeServer::Send(const QStringList& lines)
{
  Command(
      {{QStringLiteral("do"), QStringLiteral("send")}, {QStringLiteral("lines"), QJsonArray::fromStringList(lines)}});
}

void FakeServer::Flood(const QString& line, int rate, double seconds)
{
  // Cleared before the command goes out, so that a wait on it sees the end of this flood and not
  // of an earlier one.
  flooded = false;
  Command({{QStringLiteral("do"), QStringLiteral("flood")},
           {QStringLiteral("line"), line},
           {QStringLiteral("rate"), rate},
           {QStringLiteral("seconds"), seconds}});
}

void FakeServer::Drop() { Command({{QStringLiteral("do"), QStringLiteral("drop")}}); }

void FakeServer::Deaf() { Command({{QStringLiteral("do"), QStringLiteral("deaf")}}); }

qsizetype FakeServer::WaitFor(const std::function<bool(const QString&)>& match, double seconds, qsizetype from)
{
  qsizetype found = -1;
  ::WaitFor(
      m_loop,
      [&] {
        for (qsizetype i = from; i < received.size(); ++i)
          if (match(received[i])) {
            found = i;
            return true;
          }
        // Lines already tried are not offered to match again. This relies on received only growing
        // during the wait.
        from = received.size();
        return false;
      },
      seconds);
  return found;
}

bool FakeServer::Welcome(const QString& nick, const QString& isupport, qsizetype from)
{
  // From here on from is the index of the USER line, so a JOIN of an earlier connection is not
  // taken for this one's. A test that reconnects passes a from past the old USER line.
  from = WaitFor([](const QString& line) { return line.startsWith(QStringLiteral("USER ")); }, 60, from);
  if (from < 0)
    return false;
  QStringList lines{QStringLiteral(":srv 001 %1 :Welcome").arg(nick)};
  if (!isupport.isEmpty())
    lines << QStringLiteral(":srv 005 %1 %2 :are supported by this server").arg(nick, isupport);
  Send(lines);
  if (WaitFor([](const QString& line) { return line.startsWith(QStringLiteral("JOIN #tunzellounge")); }, 60, from) < 0)
    return false;
  // What a server sends on a join: the echo of the client's own JOIN, the names, and the end of
  // the names.
  Send({QStringLiteral(":%1!~tunzel@127.0.0.1 JOIN :#tunzellounge").arg(nick),
        QStringLiteral(":srv 353 %1 = #tunzellounge :%1 @Op").arg(nick),
        QStringLiteral(":srv 366 %1 #tunzellounge :End of NAMES list").arg(nick)});
  return true;
}

void FakeServer::Took(const QJsonObject& event)
{
  const QString kind = event[u"ev"].toString();
  if (kind == u"listening") {
    m_port = static_cast<quint16>(event[u"port"].toInt());
  } else if (kind == u"line") {
    // received and receivedAt grow together, so one index serves both.
    received << event[u"line"].toString();
    receivedAt.push_back(m_loop.Now());
  } else if (kind == u"connected") {
    ++connections;
  } else if (kind == u"flooded") {
    flooded = true;
    floodSent = event[u"sent"].toInteger();
  }
}

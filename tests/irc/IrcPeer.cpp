#include "IrcPeer.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QJsonArray>

namespace {

QStringList Arguments(quint16 port, const QString& nick, const QString& password)
{
  QStringList arguments{QStringLiteral("127.0.0.1"), QString::number(port), nick};
  if (!password.isEmpty())
    arguments << password;
  return arguments;
}

} // namespace

IrcPeer::IrcPeer(platform::QtEventLoop& loop, quint16 port, const QString& peerNick, const QString& password)
    : PythonPeer(loop, QStringLiteral(TUNZEL_SOURCE_DIR "/tests/irc/irc_peer.py"), Arguments(port, peerNick, password)),
      nick(peerNick)
{
}

bool IrcPeer::SignedOn(double seconds)
{
  if (WaitFor([](const QJsonObject& e) { return e[u"ev"].toString() == u"welcome"; }, seconds))
    return true;
  error = QStringLiteral("peer %1 was not welcomed; its errors: %2").arg(nick, Errors());
  return false;
}

bool IrcPeer::Join(const QString& channel, double seconds)
{
  Command({{"do", "join"}, {"channel", channel}});
  if (WaitFor(
          [&](const QJsonObject& e) {
            return e[u"ev"].toString() == u"join" && e[u"nick"].toString() == nick &&
                   e[u"channel"].toString() == channel;
          },
          seconds))
    return true;
  error = QStringLiteral("peer %1 did not get into %2; its errors: %3").arg(nick, channel, Errors());
  return false;
}

void IrcPeer::Say(const QString& target, const QString& text)
{
  Command({{"do", "say"}, {"target", target}, {"text", text}});
}

void IrcPeer::Action(const QString& target, const QString& text)
{
  Command({{"do", "action"}, {"target", target}, {"text", text}});
}

void IrcPeer::Notice(const QString& target, const QString& text)
{
  Command({{"do", "notice"}, {"target", target}, {"text", text}});
}

void IrcPeer::Flood(const QString& target, const QStringList& texts)
{
  Command({{"do", "flood"}, {"target", target}, {"texts", QJsonArray::fromStringList(texts)}});
}

void IrcPeer::Raw(const QString& line) { Command({{"do", "raw"}, {"line", line}}); }

QStringList IrcPeer::MessagesFrom(const QString& from, const QString& target) const
{
  QStringList texts;
  for (const QJsonObject& e : Events())
    if (e[u"ev"].toString() == u"msg" && e[u"nick"].toString() == from &&
        e[u"target"].toString().compare(target, Qt::CaseInsensitive) == 0)
      texts << e[u"text"].toString();
  return texts;
}

bool IrcPeer::WaitForMessages(const QString& from, const QString& target, int count, double seconds)
{
  return ::WaitFor(
      m_loop, [&] { return MessagesFrom(from, target).size() >= count; }, seconds);
}

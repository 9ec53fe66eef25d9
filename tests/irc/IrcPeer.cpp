/*
 * Each action becomes a JSON command for the Python client in irc_peer.py, and each answer is read
 * from the events that client reports. Say, Action, Notice, Flood and Raw wait for no event, while
 * SignedOn, Join and WaitForMessages wait until a matching one has come or the time is up. A test
 * therefore calls SignedOn first, then Join, and only then relies on what the channel shows.
 */
#include "IrcPeer.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QJsonArray>

IrcPeer::IrcPeer(platform::QtEventLoop& loop, quint16 port, const QString& peerNick, const QString& password)
    : PythonPeer(loop, QStringLiteral(TUNZEL_SOURCE_DIR "/tests/irc/irc_peer.py"),
                 QStringList{QStringLiteral("127.0.0.1"), QString::number(port), peerNick} + IfGiven(password)),
      nick(peerNick)
{
}

bool IrcPeer::SignedOn(double seconds)
{
  return Await([](const QJsonObject& e) { return e[u"ev"].toString() == u"welcome"; }, seconds,
               QStringLiteral("peer %1 was not welcomed").arg(nick));
}

bool IrcPeer::Join(const QString& channel, double seconds)
{
  Command({{"do", "join"}, {"channel", channel}});
  return Await(
      [&](const QJsonObject& e) {
        // The nick must be the peer's own, since other members' joins can be reported too.
        return e[u"ev"].toString() == u"join" && e[u"nick"].toString() == nick && e[u"channel"].toString() == channel;
      },
      seconds, QStringLiteral("peer %1 did not get into %2").arg(nick, channel));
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
  // The target is compared without case, as channel names are in IRC; the sender must match
  // exactly.
  for (const QJsonObject& e : Events())
    if (e[u"ev"].toString() == u"msg" && e[u"nick"].toString() == from &&
        e[u"target"].toString().compare(target, Qt::CaseInsensitive) == 0)
      texts << e[u"text"].toString();
  return texts;
}

bool IrcPeer::WaitForMessages(const QString& from, const QString& target, int count, double seconds)
{
  // The count covers everything reported so far, including lines from before this call.
  return ::WaitFor(
      m_loop, [&] { return MessagesFrom(from, target).size() >= count; }, seconds);
}

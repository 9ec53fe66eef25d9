/*
 * Drives the Python client: a command goes out as a JSON object, and what the client reports is
 * found again in the list of events. Synced, Make and Join wait for the matching event, whereas
 * Say, Kick, Move and Register return without waiting, so a test has to wait for their effect
 * itself. The queries keep no state of their own; they go through the events from the start, and a
 * later event overrides an earlier one.
 */
#include "MumbleListener.h"

#include "system/events/QtEventLoop.h"

namespace {

// The copy of the system's environment is needed because a process given an environment of its own
// inherits nothing else. With an empty source the variable is not set here.
QProcessEnvironment ComingFrom(const QString& source)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!source.isEmpty())
    environment.insert(QStringLiteral("MUMBLE_LISTENER_SOURCE"), source);
  return environment;
}

} // namespace

MumbleListener::MumbleListener(platform::QtEventLoop& loop, quint16 port, const QString& userName,
                               const QString& password, const QString& source)
    : PythonPeer(loop, QStringLiteral(TUNZEL_SOURCE_DIR "/tests/mumble/mumble_listener.py"),
                 QStringList{QStringLiteral(TUNZEL_MUMBLE_PYTHON), QStringLiteral("127.0.0.1"), QString::number(port),
                             userName} +
                     IfGiven(password),
                 ComingFrom(source)),
      name(userName)
{
}

bool MumbleListener::Synced(double seconds)
{
  return Await([](const QJsonObject& e) { return e[u"ev"].toString() == u"synced"; }, seconds,
               QStringLiteral("listener %1 was not let in").arg(name));
}

bool MumbleListener::Make(const QString& path, double seconds)
{
  Command({{"do", "make"}, {"path", path}});
  // The path is compared too, so that an answer about another channel does not end the wait.
  return Await([&](const QJsonObject& e) { return e[u"ev"].toString() == u"made" && e[u"path"].toString() == path; },
               seconds, QStringLiteral("listener %1 could not make %2").arg(name, path));
}

bool MumbleListener::Join(const QString& path, double seconds)
{
  Command({{"do", "join"}, {"path", path}});
  return Await([&](const QJsonObject& e) { return e[u"ev"].toString() == u"joined" && e[u"path"].toString() == path; },
               seconds, QStringLiteral("listener %1 did not get into %2").arg(name, path));
}

void MumbleListener::Say(const QString& text) { Command({{"do", "say"}, {"text", text}}); }

void MumbleListener::Kick(const QString& user, const QString& reason, bool ban)
{
  Command({{"do", "kick"}, {"name", user}, {"reason", reason}, {"ban", ban}});
}

void MumbleListener::Move(const QString& user, const QString& path)
{
  Command({{"do", "move"}, {"name", user}, {"path", path}});
}

void MumbleListener::Register(const QString& user) { Command({{"do", "register"}, {"name", user}}); }

QStringList MumbleListener::TextsFrom(const QString& user) const
{
  QStringList texts;
  for (const QJsonObject& e : Events())
    if (e[u"ev"].toString() == u"text" && e[u"name"].toString() == user)
      texts << e[u"message"].toString();
  return texts;
}

bool MumbleListener::WaitForTexts(const QString& user, int count, double seconds)
{
  // The count is looked at before the deadline, so texts that are already there succeed even with
  // no time left. Each wait is at most 0.1 seconds long, after which the events are counted again;
  // more texts than asked for also count as success.
  const double deadline = m_loop.Now() + seconds;
  while (TextsFrom(user).size() < count) {
    if (m_loop.Now() >= deadline)
      return false;
    m_loop.WaitForEvent(std::min(deadline, m_loop.Now() + 0.1));
  }
  return true;
}

qint64 MumbleListener::SessionOf(const QString& user) const
{
  // A removal clears the session only if it is the one currently held. Seen as 5, removed as 5,
  // then seen as 9 gives 9; without the last event the result is -1.
  qint64 session = -1;
  for (const QJsonObject& e : Events()) {
    if (e[u"ev"].toString() == u"user" && e[u"name"].toString() == user)
      session = e[u"session"].toInteger();
    if (e[u"ev"].toString() == u"removed" && e[u"session"].toInteger() == session)
      session = -1;
  }
  return session;
}

qint64 MumbleListener::ChannelOf(const QString& user) const
{
  const qint64 session = SessionOf(user);
  // Events are matched by session and not by name, so the channel of an earlier connection under
  // the same name is not taken for the present one. A user who has left gives -1, whatever channel
  // was seen last.
  qint64 channel = -1;
  for (const QJsonObject& e : Events())
    if (e[u"ev"].toString() == u"user" && e[u"session"].toInteger() == session)
      channel = e[u"channel"].toInteger();
  return session < 0 ? -1 : channel;
}

qint64 MumbleListener::ChannelNamed(const QString& channel) const
{
  // Only the channel's own name is compared, not its path: of two channels with the same name
  // under different parents, the one reported last wins.
  qint64 id = -1;
  for (const QJsonObject& e : Events())
    if (e[u"ev"].toString() == u"channel" && e[u"name"].toString() == channel)
      id = e[u"id"].toInteger();
  return id;
}

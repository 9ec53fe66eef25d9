/*
 * Runs the chat client on the caller's event loop and records what it shows, notes and reports.
 * The constructor sets up the recording before Start is called, so the lists also hold what comes
 * during sign-on.
 */
#include "IrcWorld.h"

#include "IrcServer.h"
#include "platform/aolclient/RoomBackend.h"

irc::IrcSettings IrcWorld::Settings(quint16 port)
{
  irc::IrcSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = port;
  settings.room = kRoom;
  // The test servers take every line at once; a test of the pacing sets its own.
  settings.floodInterval = 0.0;
  return settings;
}

IrcWorld::IrcWorld(platform::QtEventLoop& eventLoop, const irc::IrcSettings& ircSettings)
    : TunzelParts(eventLoop, eventLoop, ircSettings), loop(eventLoop)
{
  Keep(client.SubscribeLines([this](const QString& speaker, const QString& text) {
    lines.push_back({speaker, text});
  }));
  Keep(client.SubscribeNotes([this](const aolclient::RoomNote& note) { notes << note.text; }));
  Keep(client.SubscribeChanges([this] {
    const bool on = !client.ScreenName().isEmpty();
    // Only the step from signed on to signed off counts, so a first sign-on that fails adds
    // nothing, nor does a change while signed off.
    if (m_signedOn && !on)
      ++signOffs;
    m_signedOn = on;
  }));
  room.onReport = [this](const QString& problem) { reports << problem; };
}

IrcWorld::~IrcWorld() = default;

void IrcWorld::Start(const QString& screenName) { client.Start(screenName, kRoom); }

bool IrcWorld::InRoom(double seconds)
{
  return WaitFor(
      loop,
      [this] {
        // The client's room name lacks the channel's leading #, so "#tunzellounge" is compared as
        // "tunzellounge".
        return !client.ScreenName().isEmpty() && client.RoomWindow() != 0 && client.RoomName() == kChannel.mid(1);
      },
      seconds);
}

void IrcWorld::Owner(const QString& line) { client.TypeLine(line); }

QStringList IrcWorld::LinesFrom(const QString& speaker) const
{
  QStringList texts;
  for (const ShownLine& line : lines)
    if (line.speaker == speaker)
      texts << line.text;
  return texts;
}

bool IrcWorld::Reported(const QString& part) const { return !reports.filter(part).isEmpty(); }

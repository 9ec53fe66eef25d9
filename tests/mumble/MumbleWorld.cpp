/*
 * Drives the real chat client as a test would use it and records what comes back. The constructor
 * hooks into the client's lines and the room's reports and statuses; Start then signs on, and
 * InRoom runs the loop until the channel is reached.
 */
#include "MumbleWorld.h"

mumble::MumbleSettings MumbleWorld::Settings(quint16 port, const QString& configDir)
{
  mumble::MumbleSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = port;
  settings.room = kRoom;
  settings.configDir = configDir;
  return settings;
}

MumbleWorld::MumbleWorld(platform::QtEventLoop& eventLoop, const mumble::MumbleSettings& mumbleSettings)
    : TunzelParts(eventLoop, eventLoop, mumbleSettings), loop(eventLoop)
{
  m_lines = client.SubscribeLines([this](const QString& speaker, const QString& text) {
    lines.push_back({speaker, text});
  });
  room.onReport = [this](const QString& problem) { reports << problem; };
  // The client's own handler shows the status; the test keeps what it was told, too.
  auto shown = room.onStatus;
  room.onStatus = [this, shown](const QString& text) {
    statuses << text;
    if (shown)
      shown(text);
  };
}

MumbleWorld::~MumbleWorld() = default;

void MumbleWorld::Start() { client.Start(kOwner, kRoom); }

bool MumbleWorld::InRoom(const QString& name, double seconds)
{
  // A name alone is not enough: the client must also be signed on and have a room window.
  return WaitFor(
      loop, [&] { return !client.ScreenName().isEmpty() && client.RoomWindow() != 0 && client.RoomName() == name; },
      seconds);
}

void MumbleWorld::Owner(const QString& line) { client.TypeLine(line); }

// Matches any report containing `part`, with case counting.
bool MumbleWorld::Reported(const QString& part) const { return !reports.filter(part).isEmpty(); }

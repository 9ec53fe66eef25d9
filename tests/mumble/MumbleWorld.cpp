#include "MumbleWorld.h"

#include "engine/Startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

bool WaitFor(platform::QtEventLoop& loop, const std::function<bool()>& done, double seconds)
{
  const double deadline = loop.Now() + seconds;
  while (!done()) {
    if (loop.Now() >= deadline)
      return false;
    loop.WaitForEvent(std::min(deadline, loop.Now() + 0.1));
  }
  return true;
}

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
    : loop(eventLoop), room(eventLoop, mumbleSettings)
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
  form.homepage = kHomepage;
  ConnectHandlers(form);
  form.Unload = [this] { Form_Unload(form); };
}

MumbleWorld::~MumbleWorld() = default;

void MumbleWorld::Start() { client.Start(kOwner, kRoom); }

bool MumbleWorld::InRoom(const QString& name, double seconds)
{
  return WaitFor(
      loop, [&] { return !client.ScreenName().isEmpty() && client.RoomWindow() != 0 && client.RoomName() == name; },
      seconds);
}

bool MumbleWorld::Load() { return Form_Load(form, instance); }

void MumbleWorld::Owner(const QString& line) { client.TypeLine(line); }

bool MumbleWorld::Reported(const QString& part) const
{
  for (const QString& report : reports)
    if (report.contains(part))
      return true;
  return false;
}

QString MumbleWorld::Library(const QStringList& files)
{
  const QString dir = m_scratch.path() + QStringLiteral("/library");
  QDir().mkpath(dir);
  for (const QString& name : files) {
    QFile file(dir + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
      ADD_FAILURE() << "cannot make " << file.fileName().toStdString();
  }
  form.File1.SetPath(dir);
  return dir;
}

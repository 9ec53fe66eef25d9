#include "support/World.h"

#include "engine/Startup.h"
#include "form/Replies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

World::World(double timeOfDay) : loop(timeOfDay)
{
  client.Start(kOwner, kRoom);
  m_linesSeen = client.SubscribeLines([this](const QString& speaker, const QString& text) {
    m_lines.push_back({speaker, text});
  });
  form.homepage = QStringLiteral("https://example.org/tunzel");
  ConnectHandlers(form);
  form.Unload = [this] {
    ++unloads;
    Form_Unload(form);
  };
}

World::~World() = default;

bool World::Load() { return Form_Load(form, instance); }

void World::Listen() { form.Chat1.StartScan(); }

void World::Owner(const QString& line, double settle)
{
  client.TypeLine(line);
  loop.RunFor(settle);
}

void World::Member(const QString& name, const QString& line, double settle)
{
  room.MemberSays(name, line);
  loop.RunFor(settle);
}

void World::OwnerAt(double at, const QString& line)
{
  loop.PostAt(at, [this, line] { client.TypeLine(line); });
}

QStringList World::Replies() const
{
  QStringList replies;
  for (const RoomLine& line : m_lines)
    if (line.speaker == kOwner && line.text.startsWith(ReplyPrefix))
      replies << line.text.mid(ReplyPrefix.size());
  return replies;
}

QStringList World::OwnerLines() const
{
  QStringList lines;
  for (const RoomLine& line : m_lines)
    if (line.speaker == kOwner)
      lines << line.text;
  return lines;
}

QString World::Library(const QStringList& files)
{
  const QString dir = m_scratch.path() + QStringLiteral("/library%1").arg(++m_libraries);
  QDir().mkpath(dir);
  for (const QString& name : files) {
    QFile file(dir + u'/' + name);
    if (name.endsWith(u'/'))
      QDir().mkpath(dir + u'/' + name);
    else if (!file.open(QIODevice::WriteOnly))
      ADD_FAILURE() << "cannot make " << file.fileName().toStdString();
  }
  form.File1.SetPath(dir);
  return dir;
}

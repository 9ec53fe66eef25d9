/*
 * Lets a test speak in a room on the virtual clock and read it back: the constructor subscribes to
 * the client's lines, which gather in m_lines for Replies and OwnerLines to filter.
 */
#include "support/World.h"

#include "form/Replies.h"

// The clock base is built first, so its loop exists when it is handed on, once for the parts and
// once for the room.
World::World(double timeOfDay) : VirtualClock(timeOfDay), TunzelParts(loop, loop)
{
  client.Start(kOwner, kRoom);
  m_linesSeen = client.SubscribeLines([this](const QString& speaker, const QString& text) {
    m_lines.push_back({speaker, text});
  });
}

World::~World() = default;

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
  // Only posts the line; it is typed when a later run of the loop reaches `at`.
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

#include "platform/aolclient/LocalRoom.h"

#include "interfaces/EventLoop.h"

namespace aolclient {

LocalRoom::LocalRoom(platform::EventLoop& loop) : m_loop(loop) {}

QString LocalRoom::Key(const QString& room)
{
  QString key = room;
  key.remove(u' ');
  return key.toLower();
}

void LocalRoom::SignOn(const QString& name)
{
  m_name = name;
  if (onSignedOn)
    onSignedOn(m_name);
}

void LocalRoom::SignOff()
{
  m_name.clear();
  m_room.clear();
  m_others.clear();
  if (onSignedOn)
    onSignedOn(QString());
}

void LocalRoom::Enter(const QString& room)
{
  auto it = m_refusals.find(Key(room));
  if (it != m_refusals.end() && it->remaining != 0) {
    if (it->remaining > 0)
      --it->remaining;
    const bool withNotice = it->withNotice;
    // A real client hears back from its server a moment later, never inside the request.
    m_loop.PostDelayed(0.2, [this, room, withNotice] {
      if (onRefused)
        onRefused(room, withNotice);
    });
    return;
  }
  auto enter = [this, room] {
    if (m_name.isEmpty())
      return;
    m_room = room;
    m_others.clear();
    if (onEntered)
      onEntered(m_room);
    SetMembers();
  };
  // The first room of a session is there when signing on ends; moving to another takes a moment.
  if (m_room.isEmpty())
    enter();
  else
    m_loop.PostDelayed(0.2, enter);
}

void LocalRoom::Say(const QString& text)
{
  if (m_name.isEmpty() || m_room.isEmpty())
    return;
  if (onLine)
    onLine(m_name, text);
}

void LocalRoom::MemberSays(const QString& member, const QString& text)
{
  if (m_room.isEmpty())
    return;
  if (member != m_name && !m_others.contains(member)) {
    m_others.append(member);
    SetMembers();
  }
  if (onLine)
    onLine(member, text);
}

void LocalRoom::Refuse(const QString& room, int count, bool withNotice)
{
  m_refusals.insert(Key(room), Refusal{count, withNotice});
}

void LocalRoom::SetMembers()
{
  if (!onMembers)
    return;
  QStringList members = m_others;
  if (!m_name.isEmpty())
    members.prepend(m_name);
  onMembers(members);
}

} // namespace aolclient

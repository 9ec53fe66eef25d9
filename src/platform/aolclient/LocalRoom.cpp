#include "platform/aolclient/LocalRoom.h"

#include "interfaces/EventLoop.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/win32/CodePage.h"

#include <algorithm>
#include <cstdio>

namespace aolclient {

LocalRoom::LocalRoom(platform::EventLoop& loop) : m_loop(loop) {}

QString LocalRoom::Key(const QString& room)
{
  // Case and spaces do not count: "My Room" and "myroom" share a key.
  QString key = room;
  key.remove(u' ');
  return key.toLower();
}

namespace {

bool HoldsControl(const QString& text)
{
  return std::ranges::any_of(text, [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A character the code page lacks does not come back the same, so the round trip reveals it.
bool SurvivesCodePage(const QString& text) { return win32::FromAnsi(win32::ToAnsi(text)) == text; }

QString CodePageRefusal(const QString& what)
{
  return QStringLiteral("%1 cannot be written exactly in code page %2 (codepage = 65001 in tunzel.ini holds every "
                        "character)")
      .arg(what)
      .arg(win32::AnsiCodePage());
}

} // namespace

QString LocalRoom::ScreenNameRefusal(const QString& name)
{
  if (name.contains(u'!') || name.contains(u':') || HoldsControl(name))
    return QStringLiteral("the screen name must not hold \"!\", \":\", a tab or another control character, which "
                          "end a name in the chat client's windows (--screen-name chooses another)");
  if (!SurvivesCodePage(name))
    return CodePageRefusal(QStringLiteral("the screen name"));
  return QString();
}

QString LocalRoom::RoomRefusal(const QString& room)
{
  if (HoldsControl(room))
    return QStringLiteral("the room's name must not hold a control character");
  if (!SurvivesCodePage(room))
    return CodePageRefusal(QStringLiteral("the room's name"));
  return QString();
}

void LocalRoom::SignOn(const QString& name)
{
  if (const QString refusal = ScreenNameRefusal(name); !refusal.isEmpty()) {
    platform::Tell("room", refusal.toStdString());
    return;
  }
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
    m_posts.PostDelayed(0.2, [this, room, withNotice] {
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
    m_posts.PostDelayed(0.2, enter);
}

void LocalRoom::Say(const QString& text)
{
  if (m_name.isEmpty() || m_room.isEmpty())
    return;
  // The speaker's own line comes back like anyone else's; the client shows it only because of
  // this.
  if (onLine)
    onLine(m_name, text);
}

void LocalRoom::MemberSays(const QString& member, const QString& text)
{
  if (m_room.isEmpty())
    return;
  if (member != m_name && !m_others.contains(member)) {
    // Someone who speaks without being listed joins first, so the list has the name before the
    // line appears.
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

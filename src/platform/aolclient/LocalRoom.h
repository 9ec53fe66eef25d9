#pragma once

#include "interfaces/EventLoop.h"
#include "platform/aolclient/RoomBackend.h"

#include <QHash>

namespace platform {
class EventLoop;
}

namespace aolclient {

/**
 * Rooms inside this process. Other members exist only when a test or the console lets them speak
 * (MemberSays); a room can be told to refuse entry, with or without the client's notice.
 */
class LocalRoom final : public RoomBackend {
public:
  explicit LocalRoom(platform::EventLoop& loop);

  /**
   * Why `name` cannot be the screen name in this room, as one line; empty when it can. The owner is
   * known by the name the client's welcome window shows, so it must come back from the code page
   * exactly and hold none of the characters that end a name in the client's windows ("!" in the
   * welcome caption, ":" and the tab before a transcript line) nor any other control: otherwise the
   * name read back is another one, which a member could take.
   */
  static QString ScreenNameRefusal(const QString& name);
  /** Why `room` cannot be entered under its name, as one line; empty when it can. */
  static QString RoomRefusal(const QString& room);

  /** Signs on as `name`, unless ScreenNameRefusal refuses it, which standard error then says. */
  void SignOn(const QString& name) override;
  void SignOff() override;
  void Enter(const QString& room) override;
  void Say(const QString& text) override;

  /** Another member says `text` in the current room (and joins it if new). */
  void MemberSays(const QString& member, const QString& text);
  /**
   * Refuses the next `count` entries into `room` (compared without spaces and case; a negative
   * count refuses for ever); `withNotice` false refuses without the notice.
   */
  void Refuse(const QString& room, int count, bool withNotice);

private:
  static QString Key(const QString& room);
  void SetMembers();

  struct Refusal {
    int remaining = 0;
    bool withNotice = true;
  };

  platform::EventLoop& m_loop;
  QString m_name;
  QString m_room;
  QStringList m_others;
  QHash<QString, Refusal> m_refusals;
  // The room's answers on their way, last: dropped before anything they use goes.
  platform::Posts m_posts{m_loop};
};

} // namespace aolclient

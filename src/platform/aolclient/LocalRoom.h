#pragma once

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
};

} // namespace aolclient

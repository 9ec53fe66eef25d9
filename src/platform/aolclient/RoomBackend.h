#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace aolclient {

/**
 * Where the chat client's room lives: a room in this process, or a channel of a chat network.
 * The client sets the callbacks before it signs on; a backend calls them on the loop's thread.
 */
class RoomBackend {
public:
  /** A line shown in the room: who typed it and what, exactly as typed. */
  std::function<void(const QString& speaker, const QString& text)> onLine;
  /** The members of the current room changed. */
  std::function<void(const QStringList& members)> onMembers;
  /** The client now stands in `room` (its name as the room spells it). */
  std::function<void(const QString& room)> onEntered;
  /** Entering `room` was refused; `withNotice`: the refusal is one the client shows as a notice. */
  std::function<void(const QString& room, bool withNotice)> onRefused;
  /** Signed on as `name` (which may differ from the one asked for), or signed off (empty name). */
  std::function<void(const QString& name)> onSignedOn;
  /**
   * What the network told the owner that is no line of the room (a refusal and its reason, being
   * out of the room); empty text when there is nothing to tell any more.
   */
  std::function<void(const QString& text)> onStatus;

  RoomBackend() = default;
  virtual ~RoomBackend() = default;
  RoomBackend(const RoomBackend&) = delete;
  RoomBackend& operator=(const RoomBackend&) = delete;

  virtual void SignOn(const QString& name) = 0;
  virtual void SignOff() = 0;
  /** Asks to enter the room; the answer comes through onEntered or onRefused. */
  virtual void Enter(const QString& room) = 0;
  /** The signed-on member says `text` in the current room. */
  virtual void Say(const QString& text) = 0;
};

} // namespace aolclient

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace aolclient {

/**
 * A line the client shows in the room's window that is no line of the room: no chat monitor ever
 * sees it, so nothing in it is ever obeyed.
 */
struct RoomNote {
  enum class Kind {
    Action,  ///< a member's action: "* NAME TEXT"
    Notice,  ///< a member's notice to the room: "-NAME- TEXT"
    Private, ///< a message, notice or action to us alone, marked as private
    Client,  ///< the client's own word (disconnected, back in the room, the server's notices), in grey
    History, ///< a line said before we came, replayed by the server, in grey with its time
  };
  Kind kind = Kind::Client;
  /** The line as shown, in the room's HTML (a member's text escaped). */
  QString text;
};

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
  /**
   * The connection to the room was lost, and is tried again in `seconds`: the room's window stays,
   * with its transcript, and what is typed is kept for when the room is back. onSignedOn (with an
   * empty name) follows.
   */
  std::function<void(const QString& reason, double seconds)> onReconnecting;
  /** A line to show that is no line of the room (RoomNote). */
  std::function<void(const RoomNote& note)> onNote;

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
  /** The same, typed by the person at the client (not by a program typing into its input box). */
  virtual void SayTyped(const QString& text) { Say(text); }
};

} // namespace aolclient

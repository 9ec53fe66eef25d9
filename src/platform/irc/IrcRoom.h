#pragma once

#include "interfaces/EventLoop.h"
#include "platform/aolclient/RoomBackend.h"
#include "platform/irc/ChannelMembership.h"
#include "platform/irc/IrcCapabilities.h"
#include "platform/irc/IrcConnection.h"
#include "platform/irc/IrcSettings.h"
#include "platform/irc/IrcSupport.h"
#include "platform/irc/NickNegotiation.h"
#include "platform/pacing/Backoff.h"
#include "platform/pacing/FloodQueue.h"
#include "platform/pacing/TokenBucket.h"

#include <QSet>

#include <memory>

namespace platform {
class EventLoop;
}

namespace irc {

struct IrcMessage;

/**
 * The chat client's room as one channel of an IRC network.
 *
 * Signing on connects and registers with the screen name as the nick (NickNegotiation); onSignedOn
 * reports the nick the server confirmed, and empty text whenever the connection is lost, so that
 * the client shows nobody signed on while it reconnects (after 1 s, doubling up to a minute) and
 * enters its room again. The room tunzel starts in is HomeChannelFor its name; a room entered later
 * is ChannelForRoom, and its name as shown is the channel's without "#". Entering another room
 * joins its channel and leaves the old one once the join succeeded; a refusal comes back through
 * onRefused with the notice, and its reason through onStatus.
 *
 * Put out of the channel (kicked), or refused the channel it is to stand in, the room tries again
 * after 1 s, doubling up to a minute, with the channel's key when it had one; the owner's lines said
 * meanwhile are shown at once and go out once the channel is back. Every refusal of the server, and
 * being out of the room, is told on standard error and through onStatus, never in the room.
 *
 * The owner's lines are shown at once and sent as IRC text (see RenderForIrc), split to fit the
 * protocol's line length and paced by a FloodQueue. Other members' lines in the channel are shown
 * without IRC formatting, as many as the room can show (a flood beyond that is dropped and counted);
 * actions, notices and private messages are not room lines. The server is pinged after a silence,
 * and an unanswered ping ends the connection.
 */
class IrcRoom final : public aolclient::RoomBackend {
public:
  /**
   * A problem with the connection, as told once on standard error ("connection refused", "certificate
   * not accepted: ...", "the server did not accept the password"); each kind once until signing on
   * works again.
   */
  std::function<void(const QString& problem)> onReport;

  IrcRoom(platform::EventLoop& loop, IrcSettings settings);
  ~IrcRoom() override;

  void SignOn(const QString& name) override;
  void SignOff() override;
  void Enter(const QString& room) override;
  void Say(const QString& text) override;

  static QString ChannelFor(const QString& room) { return ChannelForRoom(room); }
  static QString NickFor(const QString& name) { return NickNegotiation::NickFor(name); }

  /** The nick the server confirmed; empty while not signed on. */
  QString Nick() const { return m_nick; }

private:
  enum class State { Off, Waiting, Connecting, Registering, SignedOn };

  // The connection.
  void Connect();
  void Connected();
  void Register();
  void Lost(const QString& reason);
  void Leave();
  void Stop();
  /** What a connection knew of nick and channels, gone with it. */
  void Forget();
  void Tick();
  void Report(const QString& what);
  /** Tells `text` on standard error as this network's part: "tunzel: irc HOST:PORT: TEXT". */
  void TellOnStandardError(const QString& text) const;
  void Tell(const QString& text);

  // What the server says.
  void Received(const IrcMessage& message);
  /** A numeric reply (three digits). */
  void Replied(const IrcMessage& message);
  /** A command: a member's or the server's. */
  void Commanded(const IrcMessage& message);
  void Welcomed(const QString& nick);
  void NickRefused(const IrcMessage& message);
  void Joined(const QString& nick, const QString& channel, const QString& source);
  void Left(const QString& nick, const QString& channel, const QString& why);
  void Quit(const QString& nick);
  void NickChanged(const QString& from, const QString& to);
  void Refused(const IrcMessage& message);
  void Message(const QString& nick, const QString& target, const QString& text);
  bool RoomCanShow();

  // Channels.
  void Join(const QString& channel, bool forClient);
  void JoinLater();
  bool IsOwn(const QString& nick) const;

  // Sending.
  void SendNow(const IrcMessage& message);
  void Queue(const IrcMessage& message);
  void SayInChannel(const QString& text);
  int TextBudget() const;
  void ShowMembers();

  platform::EventLoop& m_loop;
  const IrcSettings m_settings;
  IrcConnection m_connection;
  pacing::FloodQueue m_queue;
  IrcCapabilities m_capabilities;
  IrcSupport m_support;
  NickNegotiation m_nicks;
  ChannelMembership m_membership{m_support};

  State m_state = State::Off;
  QString m_nick;
  QString m_ownSource; // "nick!user@host" as the server shows us to others

  /** The channel to stand in: (re)joined once signed on, and after being put out of it. */
  QString m_home;
  /** The channel the client's room window shows; a channel joined again keeps its window. */
  QString m_shown;
  QString m_joining;
  QString m_joiningRoom;
  bool m_joiningForClient = false;
  /** Put out of the channel, or refused it, and told so: its return is told too. */
  bool m_out = false;
  /** The owner's lines said while out of the channel, for when it is back. */
  QStringList m_waiting;
  qsizetype m_waitingDropped = 0;
  pacing::Backoff m_joinDelay;
  double m_enteredAt = 0.0;
  int m_joinGeneration = 0;

  double m_attemptStarted = 0.0;
  double m_lastHeard = 0.0;
  double m_pingSent = -1.0;
  bool m_heardServer = false;
  pacing::Backoff m_retryDelay;
  int m_retryGeneration = 0;
  int m_timer = 0;
  QString m_serverError; // what the server said before it closed the connection
  QSet<QString> m_reported;
  QString m_told; // the last text told, so that a refusal repeated line after line is told once

  // Other members' lines the room can still show now, and those it could not.
  pacing::TokenBucket m_lineAllowance;
  qint64 m_linesDropped = 0;
  double m_dropsToldAt = -1.0;
  // The room's tasks on the loop, last: they are dropped before anything they use goes.
  platform::Posts m_posts{m_loop};
};

/** The chat client's room on the IRC network of `settings`. */
std::unique_ptr<aolclient::RoomBackend> MakeIrcRoom(platform::EventLoop& loop, const IrcSettings& settings);

} // namespace irc

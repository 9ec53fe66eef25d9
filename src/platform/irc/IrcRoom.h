#pragma once

#include "platform/irc/FloodQueue.h"
#include "platform/irc/IrcCapabilities.h"
#include "platform/irc/IrcConnection.h"
#include "platform/irc/IrcSettings.h"
#include "platform/aolclient/RoomBackend.h"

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
 * Signing on connects and registers with the screen name as the nick (made a valid nick, and given
 * a suffix when the network has it already); onSignedOn reports the nick the server confirmed, and
 * empty text whenever the connection is lost, so that the client shows nobody signed on while it
 * reconnects (after 1 s, doubling up to a minute) and enters its room again. A room is the channel
 * "#" + its name's comparison form (spaces removed, lower-cased), and the room's name as shown is
 * the channel's without "#". Entering another room joins its channel and leaves the old one once
 * the join succeeded; a refusal comes back through onRefused with the notice.
 *
 * The owner's lines are shown at once and sent as IRC text (see RenderForIrc), split to fit the
 * protocol's line length and paced by a FloodQueue. Other members' lines in the channel are shown
 * without IRC formatting; actions, notices and private messages are not room lines. The server is
 * pinged after a silence, and an unanswered ping ends the connection.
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

  /** The channel a room is joined as; empty when the name can make no channel. */
  static QString ChannelFor(const QString& room);
  /** `name` as a nick the network accepts: letters, digits and "[]\`_^{|}-", not opening with a digit or "-". */
  static QString NickFor(const QString& name);

  /** The nick the server confirmed; empty while not signed on. */
  QString Nick() const { return m_nick; }
  /** The channel we are in, as the server spells it; empty when none. */
  QString Channel() const { return m_channel; }

private:
  enum class State { Off, Waiting, Connecting, Registering, SignedOn };

  void Connect();
  void Connected();
  void Received(const IrcMessage& message);
  void Lost(const QString& reason);
  void Stop();
  void Tick();
  void Report(const QString& what);

  void Welcomed(const QString& nick);
  QString NickCandidate() const;
  void NickRefused(const IrcMessage& message);
  void Joined(const QString& nick, const QString& channel, const QString& source);
  void Left(const QString& nick, const QString& channel);
  void Quit(const QString& nick);
  void NickChanged(const QString& from, const QString& to);
  void Names(const QString& channel, const QString& names);
  void NamesEnd(const QString& channel);
  void Refused(const QString& channel);
  void Message(const QString& nick, const QString& target, const QString& text);

  void Join(const QString& channel);
  void SendNow(const IrcMessage& message);
  void Queue(const IrcMessage& message);
  int TextBudget() const;
  void ShowMembers();

  platform::EventLoop& m_loop;
  const IrcSettings m_settings;
  IrcConnection m_connection;
  FloodQueue m_queue;
  IrcCapabilities m_capabilities;

  State m_state = State::Off;
  QString m_wantedNick;
  int m_nickAttempt = 0;
  int m_nickLimit = 0; // 0 until the server refuses a nick as too long
  QString m_nick;
  QString m_ownSource; // "nick!user@host" as the server shows us to others

  /** The channel to (re)join once signed on. */
  QString m_home;
  QString m_channel;
  QString m_joining;
  QString m_joiningRoom;
  QStringList m_members;
  QStringList m_names; // a NAMES reply being gathered
  bool m_gathering = false;

  double m_attemptStarted = 0.0;
  double m_lastHeard = 0.0;
  double m_pingSent = -1.0;
  double m_retryDelay;
  int m_retryGeneration = 0;
  int m_timer = 0;
  QString m_serverError; // what the server said before it closed the connection
  QSet<QString> m_reported;
  std::shared_ptr<IrcRoom*> m_self;
};

/** The chat client's room on the IRC network of `settings`. */
std::unique_ptr<aolclient::RoomBackend> MakeIrcRoom(platform::EventLoop& loop, const IrcSettings& settings);

} // namespace irc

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

#include <deque>
#include <optional>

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
 * after 1 s, doubling up to a minute, with the channel's key when it had one. A lost connection
 * keeps the room's window (onReconnecting); "back in #chan" is noted once in again. Lines said while
 * out of the channel or the connection wait: the owner's typed ones are noted "not sent yet", and
 * all are shown and sent in order once back, but for tunzel's own that waited longer than
 * `staleAfter`, which are dropped and counted. A JOIN that tunzel never asked for (a bouncer's
 * other channels) is left alone. Every refusal of the server, and
 * being out of the room, is told on standard error and through onStatus, never in the room.
 *
 * The owner's lines are shown at once and sent as IRC text (see RenderForIrc), split to fit the
 * protocol's line length and paced by a FloodQueue; "/me TEXT" goes as an action. Other members'
 * lines in the channel are text: shown escaped, their IRC formatting as the room's own markup
 * (IrcTextToHtml), as many as the room can show (a flood beyond that is dropped and counted).
 * Actions ("* NAME TEXT"), notices ("-NAME- TEXT"; a server's as the client's own) and private
 * messages (marked "(private)") are shown as notes, which no chat monitor sees. The server is pinged
 * after a silence, and an unanswered ping ends the connection.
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
  void SayTyped(const QString& text) override;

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
  /** What a connection knew of nick and channels, gone with it; `keepRoom`: the room's window and what waits for it
   * stay. */
  void Forget(bool keepRoom);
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
  void Joined(const QString& nick, const QString& channel, const QString& source, const QString& joinTime);
  void Left(const QString& nick, const QString& channel, const QString& why);
  void Quit(const QString& nick);
  void NickChanged(const QString& from, const QString& to);
  /** Asks for the wanted nick again when another holds it; `now`: without waiting for the next try. */
  void ReclaimNick(bool now);
  void Refused(const IrcMessage& message);
  /** A PRIVMSG or (`notice`) a NOTICE from `source` to `target`. */
  void Message(const IrcMessage& message, bool notice);
  struct MessageKind {
    bool inChannel; // else to us alone
    bool action;
    bool notice;
  };
  /** Shows a member's or a server's `text` as a room line or a note (history, private, action, notice). */
  void Present(const IrcMessage& message, const QString& text, MessageKind kind, const std::optional<QString>& history);
  void Note(aolclient::RoomNote::Kind kind, const QString& text);
  /** For a line said before we came (in a history batch, or timed before our join): its time as shown. */
  std::optional<QString> HistoryTime(const IrcMessage& message) const;
  /** A BATCH opened or closed: history batches are followed. */
  void Batch(const IrcMessage& message);
  /** Answers a CTCP VERSION or PING of `nick` with a NOTICE, a few at a time. */
  void AnswerCtcp(const QString& nick, const QString& query, const QString& argument);
  bool RoomCanShow();

  // Channels.
  void Join(const QString& channel, bool forClient);
  void JoinLater();
  bool IsOwn(const QString& nick) const;

  // Sending.
  void SendNow(const IrcMessage& message);
  void Queue(const IrcMessage& message);
  /** A line said in the room (`typed`: by the person at the client): sent, or kept until we are back. */
  void SayFrom(const QString& text, bool typed);
  /** Shows one of our lines as said: an action as a note, any other as a room line. */
  void Show(const QString& text);
  /** Back in the channel: what waited is shown and sent, in order (tunzel's own stale lines dropped). */
  void SendWaiting();
  /**
   * Sends the owner's line to the channel: "/me TEXT" as an action, anything else as said;
   * `urgent` (typed by the person at the client) ahead of tunzel's own lines that wait.
   */
  void SayInChannel(const QString& text, bool urgent);
  int TextBudget() const;
  /**
   * Reports the members to the client: at once after a quiet spell, else with the others of a
   * quarter second; anything else the client is told comes after the members due (FlushMembers).
   */
  void ShowMembers();
  void FlushMembers();
  /** The server named more members than are kept: the connection is dropped, and true. */
  bool MembersOverflowed();

  platform::EventLoop& m_loop;
  /** The settings, with a password of our own that is wiped when the room ends. */
  IrcSettings m_settings;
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
  /** A line said while out of the channel or the connection, for when we are back. */
  struct WaitingLine {
    QString text;
    bool typed; // by the person at the client, not by a program typing into the input box
    double at;
  };
  std::deque<WaitingLine> m_waiting;
  /** The connection was lost while in the room: its return is told in the room's window. */
  bool m_reconnecting = false;
  /** The channels we sent a JOIN for and have not joined yet (folded). */
  QSet<QString> m_asked;
  qsizetype m_waitingDropped = 0;
  pacing::Backoff m_joinDelay;
  double m_enteredAt = 0.0;
  int m_joinGeneration = 0;

  /** When the wanted nick was last asked for back; negative: not asked on this connection. */
  double m_reclaimedAt = -1.0;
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
  /** When we joined the channel, in ms since 1970 (on the server's clock where it said). */
  qint64 m_joinedAt = 0;
  QSet<QString> m_historyBatches;
  double m_ctcpAllowance = 3.0;
  double m_ctcpRefilledAt = 0.0;
  bool m_membersDue = false;
  double m_membersShownAt = -1.0;
  // The room's tasks on the loop, last: they are dropped before anything they use goes.
  platform::Posts m_posts{m_loop};
};

/** The chat client's room on the IRC network of `settings`. */
std::unique_ptr<aolclient::RoomBackend> MakeIrcRoom(platform::EventLoop& loop, const IrcSettings& settings);

} // namespace irc

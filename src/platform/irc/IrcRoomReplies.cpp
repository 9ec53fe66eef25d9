// What the server says to the IrcRoom: registration, the channel's comings and goings, the
// members' lines and the server's refusals.

#include "platform/irc/IrcRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcMessage.h"
#include "platform/irc/IrcNumerics.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace irc {

namespace {

/** `message` with its last parameter cut (at a character's end) so that the line fits the protocol. */
IrcMessage Fitted(IrcMessage message)
{
  const qsizetype over = message.Serialise().size() - kLineBytes;
  if (over <= 0 || message.params.isEmpty())
    return message;
  QByteArray last = message.params.last().toUtf8();
  qsizetype keep = std::max<qsizetype>(0, last.size() - over);
  while (keep > 0 && (static_cast<unsigned char>(last[keep]) & 0xC0) == 0x80)
    --keep;
  message.params.last() = QString::fromUtf8(last.left(keep));
  return message;
}

/** A refusal as the owner reads it: what was refused, and the server's reason. */
QString RefusalText(const IrcMessage& message)
{
  const QString reason = message.params.size() >= 2 ? message.params.last() : QStringLiteral("refused");
  const QString what = message.params.size() >= 3 ? message.params[1] : QString();
  return what.isEmpty() ? QStringLiteral("the server refused: ") + reason
                        : QStringLiteral("the server refused %1: %2").arg(what, reason);
}

} // namespace

void IrcRoom::Received(const IrcMessage& message)
{
  m_lastHeard = m_loop.Now();
  m_pingSent = -1.0;
  m_heardServer = true;
  if (m_capabilities.Handle(message))
    return;
  const QString& command = message.command;
  if (command.size() == 3 && command[0].isDigit())
    Replied(message);
  else
    Commanded(message);
}

void IrcRoom::Replied(const IrcMessage& message)
{
  using namespace numeric;
  const QString& command = message.command;
  // 437 refuses a nick held back after use, or a channel held back after a split.
  const bool nickHeldBack = command == kUnavailableResource && !m_support.IsChannel(message.Param(1));
  if (command == kWelcome) {
    Welcomed(message.Param(0));
  } else if (command == kISupport && message.params.size() >= 3) {
    m_support.Read(message.params.mid(1, message.params.size() - 2));
    m_nicks.SetLimit(m_support.NickLength());
  } else if (m_state == State::Registering && (RefusesNick(command) || nickHeldBack)) {
    NickRefused(message);
  } else if (command == kPasswordMismatch) {
    m_serverError = QStringLiteral("the server did not accept the password");
  } else if (RefusesJoin(command) || command == kUnavailableResource) {
    Refused(message);
  } else if (IsError(command)) {
    Tell(RefusalText(message));
  } else if (command == kChannelModeIs) {
    m_membership.Modes(message.Param(1), message.params.mid(2));
  } else if (command == kNamesReply && message.params.size() >= 3) {
    m_membership.Names(message.params[message.params.size() - 2], message.params.last());
  } else if (command == kEndOfNames && m_membership.NamesEnded(message.Param(1))) {
    ShowMembers();
  }
}

void IrcRoom::Commanded(const IrcMessage& message)
{
  const QString& command = message.command;
  const QString nick = message.SourceNick();
  if (command == u"PING") {
    SendNow(Fitted(IrcMessage::Make(QStringLiteral("PONG"), message.params)));
  } else if (command == u"JOIN") {
    Joined(nick, message.Param(0), message.source);
  } else if (command == u"PART") {
    Left(nick, message.Param(0), QString());
  } else if (command == u"KICK") {
    const QString why = message.Param(2).isEmpty() ? QString() : QStringLiteral(": ") + message.Param(2);
    Left(message.Param(1), message.Param(0), QStringLiteral("kicked by %1%2").arg(nick, why));
  } else if (command == u"QUIT") {
    Quit(nick);
  } else if (command == u"NICK") {
    NickChanged(nick, message.Param(0));
  } else if (command == u"MODE" && m_support.IsChannel(message.Param(0))) {
    m_membership.Modes(message.Param(0), message.params.mid(1));
    if (m_membership.IsCurrent(message.Param(0)))
      m_told.clear(); // the channel's rules changed: a refusal that comes again is news
  } else if (command == u"PRIVMSG") {
    Message(nick, message.Param(0), message.Param(1));
  } else if (command == u"ERROR" && m_serverError.isEmpty()) {
    m_serverError = QStringLiteral("the server ended the connection: ") + message.Param(0);
  }
}

void IrcRoom::Welcomed(const QString& nick)
{
  if (m_state != State::Registering)
    return;
  m_state = State::SignedOn;
  m_nick = nick.isEmpty() ? m_nicks.Candidate() : nick;
  m_retryDelay.Reset();
  if (!m_reported.isEmpty()) {
    m_reported.clear();
    TellOnStandardError(QStringLiteral("signed on again as ") + m_nick);
  }
  Tell(QString());
  m_queue.Resume();
  if (onSignedOn)
    onSignedOn(m_nick);
  if (m_state == State::SignedOn && !m_home.isEmpty()) {
    m_joiningRoom = RoomName(m_home);
    Join(m_home, false);
  }
}

void IrcRoom::NickRefused(const IrcMessage& message)
{
  if (!m_nicks.Refused(message.command == numeric::kErroneousNickname)) {
    Lost(QStringLiteral("the server took none of the nicks tried"));
    return;
  }
  SendNow(IrcMessage::Make(QStringLiteral("NICK"), {m_nicks.Candidate()}));
}

void IrcRoom::Joined(const QString& nick, const QString& channel, const QString& source)
{
  if (channel.isEmpty() || m_state != State::SignedOn)
    return;
  if (!IsOwn(nick)) {
    if (m_membership.IsCurrent(channel) && m_membership.Joined(nick))
      ShowMembers();
    return;
  }
  m_ownSource = source;
  if (m_joining.isEmpty() || !m_support.SameChannel(channel, m_joining)) {
    // A join nobody waits for any more (another room was asked for meanwhile): leave it again.
    if (!m_membership.IsCurrent(channel))
      Queue(IrcMessage::Make(QStringLiteral("PART"), {channel}));
    return;
  }
  const QString old = m_membership.Channel();
  const bool wasOut = std::exchange(m_out, false);
  m_membership.Entered(channel, m_nick);
  m_home = channel;
  m_joining.clear();
  m_enteredAt = m_loop.Now();
  if (!old.isEmpty() && !m_support.SameChannel(old, channel))
    Queue(IrcMessage::Make(QStringLiteral("PART"), {old}));
  // Asked for the channel's modes, so that its key is known should we need to come back.
  Queue(IrcMessage::Make(QStringLiteral("MODE"), {channel}));
  if (wasOut)
    TellOnStandardError(QStringLiteral("in %1 now").arg(channel));
  Tell(QString()); // what was told of the room before is over
  if (m_waitingDropped > 0)
    Tell(QStringLiteral("%1 of the lines said while out of %2 were dropped").arg(m_waitingDropped).arg(channel));
  m_waitingDropped = 0;
  for (const QString& text : std::exchange(m_waiting, {}))
    SayInChannel(text);
  const bool sameWindow = !m_shown.isEmpty() && m_support.SameChannel(m_shown, channel);
  m_shown = channel;
  if (!sameWindow && onEntered)
    onEntered(RoomName(channel));
  ShowMembers();
}

void IrcRoom::Left(const QString& nick, const QString& channel, const QString& why)
{
  if (!m_membership.IsCurrent(channel))
    return;
  if (!IsOwn(nick)) {
    if (m_membership.Parted(nick))
      ShowMembers();
    return;
  }
  // Put out of the room (kicked, or parted by the server): its lines no longer reach us, nor ours
  // it, until it is joined again.
  m_membership.Left();
  ShowMembers();
  if (m_loop.Now() - m_enteredAt >= m_settings.retryMax)
    m_joinDelay.Reset();
  m_home = channel;
  m_out = true;
  const double delay = m_joinDelay.Peek();
  JoinLater();
  Tell(QStringLiteral("out of %1 (%2); going back in %3 s")
           .arg(channel, why.isEmpty() ? QStringLiteral("parted by the server") : why)
           .arg(delay));
}

void IrcRoom::Quit(const QString& nick)
{
  if (m_membership.Parted(nick))
    ShowMembers();
}

void IrcRoom::NickChanged(const QString& from, const QString& to)
{
  if (to.isEmpty() || from.isEmpty())
    return; // no nick to take: nothing changes
  const bool members = m_membership.Renamed(from, to);
  if (IsOwn(from)) {
    m_nick = to;
    const qsizetype bang = m_ownSource.indexOf(u'!');
    m_ownSource = bang < 0 ? to : to + m_ownSource.mid(bang);
    if (onSignedOn)
      onSignedOn(m_nick);
  }
  if (members)
    ShowMembers();
}

void IrcRoom::Refused(const IrcMessage& message)
{
  const QString channel = message.Param(1);
  if (m_joining.isEmpty() || !m_support.SameChannel(channel, m_joining)) {
    Tell(RefusalText(message));
    return;
  }
  m_joining.clear();
  const QString reason = message.params.size() >= 3 ? message.params.last() : QStringLiteral("refused");
  if (m_joiningForClient) {
    // Told before the notice, so that the notice can show the reason.
    Tell(QStringLiteral("cannot enter %1: %2").arg(channel, reason));
    if (onRefused)
      onRefused(m_joiningRoom, true);
    if (!m_membership.In())
      JoinLater();
    return;
  }
  m_out = true;
  const double delay = m_joinDelay.Peek();
  JoinLater();
  Tell(QStringLiteral("cannot enter %1: %2; trying again in %3 s, then less often, until it lets us in")
           .arg(channel, reason)
           .arg(delay));
}

void IrcRoom::Message(const QString& nick, const QString& target, const QString& text)
{
  if (m_state != State::SignedOn || !m_membership.IsCurrent(target))
    return;
  // Our own lines were shown when they were said; a server that echoes them is not heard twice.
  if (IsOwn(nick))
    return;
  // CTCP (an action, a version query) is not a line of the room.
  if (text.startsWith(u'\x01'))
    return;
  if (onLine && RoomCanShow())
    onLine(nick, StripIrcFormatting(text));
}

} // namespace irc

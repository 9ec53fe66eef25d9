// What the server says to the IrcRoom: registration, the channel's comings and goings, the
// members' lines and the server's refusals.

#include "platform/irc/IrcRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcMessage.h"
#include "platform/irc/IrcNumerics.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace irc {

namespace {

/** CTCP queries answered at once, and the seconds after which one more is. */
constexpr double kCtcpBurst = 3.0;
constexpr double kCtcpInterval = 5.0;
/** A line timed this much before our join is history; closer, it is a live line of a clock that lags. */
constexpr qint64 kHistorySlackMs = 1000;
/** History batches open at once that are followed. */
constexpr qsizetype kHistoryBatchesKept = 16;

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
    const bool wasBot = !m_support.BotMode().isEmpty();
    m_support.Read(message.params.mid(1, message.params.size() - 2));
    m_nicks.SetLimit(m_support.NickLength());
    // Marked as the bot it is, where the network has a mode for that.
    if (!wasBot && !m_support.BotMode().isEmpty() && m_state == State::SignedOn)
      SendNow(IrcMessage::Make(QStringLiteral("MODE"), {m_nick, u'+' + m_support.BotMode()}));
  } else if (m_state == State::Registering && (RefusesNick(command) || nickHeldBack)) {
    NickRefused(message);
  } else if (m_state == State::SignedOn && (RefusesNick(command) || nickHeldBack) &&
             m_support.SameNick(message.Param(1), m_nicks.Wanted())) {
    // Our nick is still held: we keep the one we have, and ask again later; nothing to tell.
  } else if (command == kPasswordMismatch) {
    m_serverError = QStringLiteral("the server did not accept the password");
  } else if (RefusesJoin(command) || command == kUnavailableResource) {
    Refused(message);
  } else if (command == kCannotSendToChannel && m_membership.IsCurrent(message.Param(1))) {
    // A moderated channel refuses line by line: each refused line is marked as not delivered
    // after it, where it was shown as said; the status tells the reason once.
    Note(
        aolclient::RoomNote::Kind::Client,
        QStringLiteral("not delivered to %1: %2")
            .arg(message.Param(1).toHtmlEscaped(), message.params.value(2, QStringLiteral("refused")).toHtmlEscaped()));
    Tell(RefusalText(message));
  } else if (IsError(command)) {
    Tell(RefusalText(message));
  } else if (command == kChannelModeIs) {
    m_membership.Modes(message.Param(1), message.params.mid(2));
  } else if (command == kNamesReply && message.params.size() >= 3) {
    m_membership.Names(message.params[message.params.size() - 2], message.params.last());
    MembersOverflowed();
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
    Joined(nick, message.Param(0), message.source, message.tags.value(QStringLiteral("time")));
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
  } else if (command == u"PRIVMSG" || command == u"NOTICE") {
    Message(message, command == u"NOTICE");
  } else if (command == u"BATCH") {
    Batch(message);
  } else if (command == u"ERROR" && m_serverError.isEmpty()) {
    m_serverError = QStringLiteral("the server ended the connection: ") + message.Param(0);
  }
}

void IrcRoom::Welcomed(const QString& nick)
{
  if (m_state != State::Registering)
    return;
  m_state = State::SignedOn;
  // A nick no screen name can hold ("evil!x") would make the owner someone else: not taken.
  m_nick = NickNegotiation::FitsScreenName(nick) ? nick : m_nicks.Candidate();
  m_reclaimedAt = m_loop.Now();
  m_retryDelay.Reset();
  if (!m_reported.isEmpty()) {
    m_reported.clear();
    TellOnStandardError(QStringLiteral("signed on again as ") + m_nick);
  }
  Tell(QString());
  m_queue.Resume();
  if (!m_support.BotMode().isEmpty())
    SendNow(IrcMessage::Make(QStringLiteral("MODE"), {m_nick, u'+' + m_support.BotMode()}));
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

void IrcRoom::Joined(const QString& nick, const QString& channel, const QString& source, const QString& joinTime)
{
  if (channel.isEmpty() || m_state != State::SignedOn)
    return;
  if (!IsOwn(nick)) {
    if (m_membership.IsCurrent(channel) && m_membership.Joined(nick))
      ShowMembers();
    MembersOverflowed();
    return;
  }
  m_ownSource = source;
  if (m_joining.isEmpty() || !m_support.SameChannel(channel, m_joining)) {
    // A join nobody waits for any more (another room was asked for meanwhile) is left again. One we
    // never asked for (a bouncer's channels, joined for us on attach) is none of ours: it stays.
    const QString asked = IrcSupport::Fold(channel, IrcSupport::CaseMapping::Rfc1459);
    if (!m_membership.IsCurrent(channel) && m_asked.remove(asked))
      Queue(IrcMessage::Make(QStringLiteral("PART"), {channel}));
    return;
  }
  m_asked.remove(IrcSupport::Fold(channel, IrcSupport::CaseMapping::Rfc1459));
  const QString old = m_membership.Channel();
  const bool wasOut = std::exchange(m_out, false);
  // The moment of the join, on the server's clock when it gives it: what is older is history.
  const QDateTime joinedAt = QDateTime::fromString(joinTime, Qt::ISODateWithMs);
  m_joinedAt = joinedAt.isValid() ? joinedAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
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
  const bool sameWindow = !m_shown.isEmpty() && m_support.SameChannel(m_shown, channel);
  m_shown = channel;
  if (!sameWindow && onEntered)
    onEntered(RoomName(channel));
  if (std::exchange(m_reconnecting, false))
    Note(aolclient::RoomNote::Kind::Client, QStringLiteral("back in ") + channel.toHtmlEscaped());
  ShowMembers();
  SendWaiting();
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
  if (!IsOwn(nick) && m_support.SameNick(nick, m_nicks.Wanted()))
    ReclaimNick(true);
}

void IrcRoom::NickChanged(const QString& from, const QString& to)
{
  if (to.isEmpty() || from.isEmpty())
    return; // no nick to take: nothing changes
  if (IsOwn(from) && !NickNegotiation::FitsScreenName(to)) {
    // Renamed by the server to a nick no screen name may hold: the owner would be read wrong from
    // it. We keep our name and ask the server for it back.
    Tell(QStringLiteral("the server renamed us to \"%1\", which no screen name may hold; asking for %2 back")
             .arg(to, m_nick));
    SendNow(IrcMessage::Make(QStringLiteral("NICK"), {m_nick}));
    return;
  }
  // The wanted nick has just been freed by whoever held it: ours to take back.
  const bool freed = m_support.SameNick(from, m_nicks.Wanted()) && !IsOwn(from);
  const bool members = m_membership.Renamed(from, to);
  if (freed)
    ReclaimNick(true);
  if (IsOwn(from)) {
    m_nick = to;
    const qsizetype bang = m_ownSource.indexOf(u'!');
    m_ownSource = bang < 0 ? to : to + m_ownSource.mid(bang);
    FlushMembers(); // the client sees its own new name among the members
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

void IrcRoom::Message(const IrcMessage& message, bool notice)
{
  const QString nick = message.SourceNick();
  const QString target = message.Param(0);
  QString text = message.Param(1);
  if (m_state != State::SignedOn || target.isEmpty())
    return;
  const bool inChannel = m_membership.IsCurrent(target);
  if (!inChannel && !m_support.SameNick(target, m_nick))
    return; // another channel's, or another nick's
  const std::optional<QString> history = HistoryTime(message);
  // Our own lines were shown when they were said; a server that echoes them is not heard twice.
  if (IsOwn(nick) && !history)
    return;
  // CTCP: an action is shown; a query (a version, a ping) is answered, never shown.
  bool action = false;
  if (text.startsWith(u'\x01')) {
    text = text.mid(1);
    if (text.endsWith(u'\x01'))
      text.chop(1);
    const QString query = text.section(u' ', 0, 0).toUpper();
    if (!notice && query == u"ACTION") {
      action = true;
      text = text.mid(7);
    } else {
      if (!notice)
        AnswerCtcp(nick, query, text.section(u' ', 1));
      return;
    }
  }
  if (!onLine || !RoomCanShow())
    return;
  Present(message, text, {inChannel, action, notice}, history);
}

void IrcRoom::Present(const IrcMessage& message, const QString& text, MessageKind kind,
                      const std::optional<QString>& history)
{
  using Kind = aolclient::RoomNote::Kind;
  const auto [inChannel, action, notice] = kind;
  const QString nick = message.SourceNick();
  const QString name = nick.toHtmlEscaped();
  const QString html = IrcTextToHtml(text);
  // A server (a source without a user) speaks as the client, never as a member; so does a bouncer's
  // own module ("*status", "*buffextras": no member's nick opens with "*").
  if ((notice && (message.source.isEmpty() || !message.source.contains(u'!'))) || nick.startsWith(u'*')) {
    Note(Kind::Client, QStringLiteral("-%1- %2").arg(name, html));
    return;
  }
  const QString shown = action   ? QStringLiteral("* %1 %2").arg(name, html)
                        : notice ? QStringLiteral("-%1- %2").arg(name, html)
                                 : QStringLiteral("%1: %2").arg(name, html);
  if (history) {
    // Said before we came, replayed by the server or a bouncer: shown as such, never obeyed.
    Note(Kind::History, *history + (inChannel ? shown : QStringLiteral("(private) ") + shown));
    return;
  }
  if (!inChannel) {
    Note(Kind::Private, QStringLiteral("(private) ") + shown);
  } else if (action || notice) {
    Note(action ? Kind::Action : Kind::Notice, shown);
  } else {
    FlushMembers();
    onLine(nick, html);
  }
}

std::optional<QString> IrcRoom::HistoryTime(const IrcMessage& message) const
{
  const QString batch = message.tags.value(QStringLiteral("batch"));
  const bool inHistoryBatch = !batch.isEmpty() && m_historyBatches.contains(batch);
  const QDateTime at = QDateTime::fromString(message.tags.value(QStringLiteral("time")), Qt::ISODateWithMs);
  // Older than our join, by the server's own clock where it told the time of the join.
  const bool old = at.isValid() && at.toMSecsSinceEpoch() < m_joinedAt - kHistorySlackMs;
  if (!inHistoryBatch && !old)
    return std::nullopt;
  return at.isValid() ? QStringLiteral("[%1] ").arg(at.toLocalTime().toString(QStringLiteral("HH:mm")))
                      : QStringLiteral("[earlier] ");
}

void IrcRoom::Batch(const IrcMessage& message)
{
  const QString reference = message.Param(0);
  if (reference.size() < 2)
    return;
  if (reference.startsWith(u'-')) {
    m_historyBatches.remove(reference.mid(1));
    return;
  }
  const QString type = message.Param(1).toLower();
  if (reference.startsWith(u'+') && (type == u"chathistory" || type == u"znc.in/playback") &&
      m_historyBatches.size() < kHistoryBatchesKept)
    m_historyBatches.insert(reference.mid(1));
}

void IrcRoom::AnswerCtcp(const QString& nick, const QString& query, const QString& argument)
{
  if (nick.isEmpty() || (query != u"VERSION" && query != u"PING"))
    return;
  // A few answers at once, then one every few seconds: a flood of queries never floods the server.
  const double now = m_loop.Now();
  m_ctcpAllowance = std::min(kCtcpBurst, m_ctcpAllowance + (now - m_ctcpRefilledAt) / kCtcpInterval);
  m_ctcpRefilledAt = now;
  if (m_ctcpAllowance < 1.0)
    return;
  m_ctcpAllowance -= 1.0;
  const QString answer =
      query == u"VERSION" ? QStringLiteral("VERSION tunzel") : QStringLiteral("PING ") + argument.left(64);
  Queue(IrcMessage::Make(QStringLiteral("NOTICE"), {nick, u'\x01' + answer.trimmed() + u'\x01'}));
}

void IrcRoom::Note(aolclient::RoomNote::Kind kind, const QString& text)
{
  FlushMembers();
  if (onNote)
    onNote(aolclient::RoomNote{kind, text});
}

} // namespace irc

#include "platform/irc/IrcRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcHtml.h"
#include "platform/irc/IrcMessage.h"
#include "system/diagnostics/ReportOnce.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace irc {

namespace {

/** What the network may add to our nick in the source it shows others: "!" user "@" host. */
constexpr int kUserEstimate = 10;
constexpr int kHostEstimate = 63;
/** The lines kept while out of the channel or the connection; older ones give way. */
constexpr qsizetype kWaitingLines = 500;
/** Channels asked for on one connection that are remembered, to know a join of ours from a bouncer's. */
constexpr qsizetype kAskedKept = 256;
/** Other members' lines the room shows at once, and after that each second. */
constexpr double kShownBurst = 500.0;
constexpr double kShownPerSecond = 250.0;
/** The shortest time between two reports of the members. */
constexpr double kMembersShownEvery = 0.25;
const QString kUserName = QStringLiteral("tunzel");
const QString kQuitMessage = QStringLiteral("signed off");

/** What an action's CTCP frame adds to its text: "\x01ACTION " and "\x01". */
constexpr int kActionFrame = 9;

/** The text of the owner's "/me TEXT", as IRC clients write an action; nothing for any other line. */
std::optional<QString> ActionText(const QString& line)
{
  if (line.size() < 4 || !line.startsWith(QStringLiteral("/me "), Qt::CaseInsensitive))
    return std::nullopt;
  return line.mid(4);
}

} // namespace

IrcRoom::IrcRoom(platform::EventLoop& loop, IrcSettings settings)
    : m_loop(loop), m_settings(std::move(settings)), m_connection(m_settings),
      m_queue(loop, m_settings.floodBurst, m_settings.floodInterval,
              [this](const QByteArray& line) { m_connection.Send(line); }),
      m_capabilities(m_settings.account, m_settings.tls), m_home(HomeChannelFor(m_settings.room)),
      m_joinDelay(m_settings.retryFirst, m_settings.retryMax), m_retryDelay(m_settings.retryFirst, m_settings.retryMax),
      m_lineAllowance(kShownBurst, kShownPerSecond, loop.Now())
{
  // A copy of our own, not shared with the caller's, so that wiping it wipes the characters.
  if (!m_settings.password.isEmpty())
    m_settings.password = QString(m_settings.password.constData(), m_settings.password.size());
  if (!m_settings.roomKey.isEmpty())
    m_membership.SetKey(m_home, m_settings.roomKey);
  m_queue.Hold();
  m_connection.onConnected = [this] { Connected(); };
  m_connection.onMessage = [this](const IrcMessage& message) { Received(message); };
  m_connection.onClosed = [this](const QString& reason) { Lost(reason); };
  m_capabilities.onSend = [this](const QByteArray& line) { m_connection.Send(line); };
  m_capabilities.onBroken = [this](const QString& why) { Lost(why); };
  m_capabilities.onPassword = [this] {
    // The negotiation wipes its copy once sent.
    QString error;
    QString password = m_settings.Password(error);
    if (!error.isEmpty())
      Report(error);
    return password;
  };
  m_capabilities.onNote = [this](const QString& note) {
    TellOnStandardError(note);
    if (onReport)
      onReport(note);
  };
}

IrcRoom::~IrcRoom()
{
  // Leaving: what is still waiting goes out now, ahead of the goodbye; nobody is told anything.
  Leave();
  Stop();
  WipeSecret(m_settings.password);
}

std::unique_ptr<aolclient::RoomBackend> MakeIrcRoom(platform::EventLoop& loop, const IrcSettings& settings)
{
  return std::make_unique<IrcRoom>(loop, settings);
}

// --- what the client asks ---

void IrcRoom::SignOn(const QString& name)
{
  if (m_state != State::Off)
    return;
  m_nicks.Start(name);
  m_retryDelay.Reset();
  m_joinDelay.Reset();
  const double shortest = std::min({m_settings.pingAfter, m_settings.pingTimeout, m_settings.connectTimeout});
  const int tickMs = std::clamp(static_cast<int>(shortest * 1000 / 4), 50, 1000);
  m_timer = m_loop.StartTimer(tickMs, [this] { Tick(); });
  Connect();
}

void IrcRoom::SignOff()
{
  if (m_state == State::Off)
    return;
  Leave();
  Stop();
  if (onSignedOn)
    onSignedOn(QString());
}

void IrcRoom::Enter(const QString& room)
{
  const QString channel = ChannelForRoom(room);
  if (channel.isEmpty()) {
    // Answered like the server's refusals: a moment later, never inside the request.
    m_posts.Post([this, room] {
      Tell(QStringLiteral("cannot enter %1: no IRC channel can have that name").arg(room));
      if (onRefused)
        onRefused(room, true);
    });
    return;
  }
  if (m_state != State::SignedOn) {
    m_home = channel;
    return;
  }
  if (m_membership.IsCurrent(channel)) {
    m_posts.Post([this] {
      if (!m_membership.In())
        return;
      if (onEntered)
        onEntered(RoomName(m_membership.Channel()));
      ShowMembers();
    });
    return;
  }
  if (!m_joining.isEmpty() && m_support.SameChannel(channel, m_joining)) {
    m_joiningForClient = true;
    return;
  }
  m_joiningRoom = room;
  Join(channel, true);
}

void IrcRoom::Say(const QString& text) { SayFrom(text, false); }

void IrcRoom::SayTyped(const QString& text) { SayFrom(text, true); }

void IrcRoom::SayFrom(const QString& text, bool typed)
{
  const bool sendable = m_state == State::SignedOn && m_membership.In();
  if (!sendable && m_shown.isEmpty())
    return; // no room to say it in
  if (sendable) {
    Show(text);
    SayInChannel(text, typed);
    return;
  }
  // Out of the channel, or the connection down: kept until we are back, and shown then, when it
  // goes out (a command among the owner's lines is obeyed then). What the owner typed is shown as
  // waiting meanwhile.
  if (typed)
    Note(aolclient::RoomNote::Kind::Client, QStringLiteral("not sent yet: ") + text);
  m_waiting.push_back({text, typed, m_loop.Now()});
  if (m_waiting.size() > kWaitingLines) {
    m_waiting.pop_front();
    ++m_waitingDropped;
  }
}

void IrcRoom::Show(const QString& text)
{
  // The server does not echo our lines: the room shows them now, while they wait for their turn. An
  // action is no line of the room: shown as one, and never seen by a chat monitor.
  FlushMembers();
  if (const auto action = ActionText(text))
    Note(aolclient::RoomNote::Kind::Action, QStringLiteral("* %1 %2").arg(m_nick.toHtmlEscaped(), *action));
  else if (onLine)
    onLine(m_nick, text);
}

void IrcRoom::SendWaiting()
{
  // tunzel's own lines that waited too long (a "now playing" of a song long over) are dropped, and
  // counted once; the owner's typed lines all go.
  qsizetype stale = 0;
  const double now = m_loop.Now();
  for (const WaitingLine& line : std::exchange(m_waiting, {})) {
    if (!line.typed && now - line.at > m_settings.staleAfter) {
      ++stale;
      continue;
    }
    Show(line.text);
    if (m_state != State::SignedOn || !m_membership.In())
      return; // what was shown ended the stay (a command that left the room): the rest is gone
    SayInChannel(line.text, false);
  }
  if (stale > 0)
    Tell(QStringLiteral("%1 of tunzel's own lines waited more than %2 s to go out and were dropped")
             .arg(stale)
             .arg(m_settings.staleAfter));
}

// --- the connection ---

void IrcRoom::Connect()
{
  m_state = State::Connecting;
  m_attemptStarted = m_loop.Now();
  m_heardServer = false;
  m_serverError.clear();
  m_connection.Open();
}

void IrcRoom::Connected()
{
  m_state = State::Registering;
  m_attemptStarted = m_loop.Now();
  m_lastHeard = m_loop.Now();
  m_pingSent = -1.0;
  m_nicks.Restart();
  m_support = IrcSupport(); // this server's word is still to come
  // The capabilities a network offers are asked for ahead of the nick; the server holds the welcome
  // back until their negotiation ends.
  m_capabilities.Begin();
  Register();
}

void IrcRoom::Register()
{
  // With an account the password is the account's: it goes by SASL only, never as PASS.
  if (m_settings.HasPassword() && m_settings.account.isEmpty()) {
    QString error;
    QString password = m_settings.Password(error);
    if (!error.isEmpty())
      Report(error);
    if (!password.isEmpty()) {
      QByteArray line = IrcMessage::Make(QStringLiteral("PASS"), {password}).Serialise();
      m_connection.Send(line);
      WipeSecret(line);
    }
    WipeSecret(password);
  }
  SendNow(IrcMessage::Make(QStringLiteral("NICK"), {m_nicks.Candidate()}));
  SendNow(IrcMessage::Make(QStringLiteral("USER"), {kUserName, QStringLiteral("0"), QStringLiteral("*"), kUserName}));
}

void IrcRoom::Lost(const QString& reason)
{
  if (m_state == State::Off || m_state == State::Waiting)
    return;
  const bool wasSignedOn = m_state == State::SignedOn;
  m_connection.Close();
  m_queue.Hold();
  m_state = State::Waiting;
  // The room's window stays, with what is said meanwhile, until we are back in it.
  const bool keepRoom = !m_shown.isEmpty();
  Forget(keepRoom);
  const QString why = m_serverError.isEmpty() ? reason : m_serverError;
  Report(why);

  const double delay = m_retryDelay.Next();
  m_posts.PostDelayed(delay, [this, attempt = ++m_retryGeneration] {
    if (m_state == State::Waiting && m_retryGeneration == attempt)
      Connect();
  });
  // Told last: the client may ask for something new at once.
  if (wasSignedOn && keepRoom) {
    m_reconnecting = true;
    if (onReconnecting)
      onReconnecting(why, delay);
  }
  if (wasSignedOn && onSignedOn)
    onSignedOn(QString());
}

void IrcRoom::Leave()
{
  if (m_state != State::SignedOn)
    return;
  for (const QByteArray& line : m_queue.TakeAll())
    m_connection.Send(line);
  SendNow(IrcMessage::Make(QStringLiteral("QUIT"), {kQuitMessage}));
  m_connection.Close(true);
}

void IrcRoom::Stop()
{
  m_connection.Close();
  m_queue.Hold();
  m_queue.Clear();
  if (m_timer)
    m_loop.StopTimer(std::exchange(m_timer, 0));
  m_state = State::Off;
  ++m_retryGeneration;
  Forget(false);
}

void IrcRoom::Forget(bool keepRoom)
{
  ++m_joinGeneration;
  m_reclaimedAt = -1.0;
  m_nick.clear();
  m_joining.clear();
  m_asked.clear();
  m_historyBatches.clear();
  m_membership.Left();
  m_out = false;
  if (keepRoom)
    return;
  m_shown.clear();
  m_waiting.clear();
  m_waitingDropped = 0;
  m_reconnecting = false;
}

void IrcRoom::Tick()
{
  const double now = m_loop.Now();
  const double waited = now - m_attemptStarted;
  const QString seconds = QString::number(m_settings.connectTimeout);
  if (m_state == State::Connecting && waited > m_settings.connectTimeout) {
    Lost(m_connection.Handshaking()
             ? QStringLiteral("no TLS handshake within %1 s; is port %2 a TLS port?").arg(seconds).arg(m_settings.port)
             : QStringLiteral("no connection within %1 s").arg(seconds));
  } else if (m_state == State::Registering && !m_heardServer && waited > m_settings.connectTimeout) {
    Lost(m_settings.tls ? QStringLiteral("the server said nothing within %1 s of connecting").arg(seconds)
                        : QStringLiteral("the server said nothing within %1 s of connecting; is port %2 a TLS port "
                                         "(--tls)?")
                              .arg(seconds)
                              .arg(m_settings.port));
  } else if (m_state == State::Registering && waited > m_settings.registerTimeout) {
    Lost(QStringLiteral("no welcome from the server within %1 s").arg(m_settings.registerTimeout));
  } else if (m_state == State::SignedOn && m_pingSent < 0 && now - m_lastHeard >= m_settings.pingAfter) {
    m_pingSent = now;
    SendNow(IrcMessage::Make(QStringLiteral("PING"), {kUserName}));
  } else if (m_state == State::SignedOn && m_pingSent >= 0 && now - m_pingSent >= m_settings.pingTimeout) {
    Lost(QStringLiteral("no answer to a ping within %1 s").arg(m_settings.pingTimeout));
  }
  if (m_state == State::SignedOn)
    ReclaimNick(false);
}

void IrcRoom::ReclaimNick(bool now)
{
  // Signed on under another nick (ours was held, by a ghost of our own after a ping timeout or by
  // someone who took it): asked for again when it frees, and once a while in case we missed that.
  const QString wanted = m_nicks.Wanted();
  if (m_state != State::SignedOn || wanted.isEmpty() || m_support.SameNick(m_nick, wanted))
    return;
  if (!now && m_reclaimedAt >= 0 && m_loop.Now() - m_reclaimedAt < m_settings.nickReclaimEvery)
    return;
  m_reclaimedAt = m_loop.Now();
  SendNow(IrcMessage::Make(QStringLiteral("NICK"), {wanted}));
}

void IrcRoom::Report(const QString& what)
{
  // Each kind of failure is told once, until the connection works again.
  if (m_reported.contains(what))
    return;
  m_reported.insert(what);
  Tell(what);
  if (onReport)
    onReport(what);
}

void IrcRoom::Tell(const QString& text)
{
  if (text == m_told)
    return;
  m_told = text;
  FlushMembers();
  if (!text.isEmpty())
    TellOnStandardError(text);
  if (onStatus)
    onStatus(text);
}

// --- channels ---

void IrcRoom::Join(const QString& channel, bool forClient)
{
  m_joining = channel;
  m_joiningForClient = forClient;
  ++m_joinGeneration;
  if (m_asked.size() < kAskedKept)
    m_asked.insert(IrcSupport::Fold(channel, IrcSupport::CaseMapping::Rfc1459));
  QStringList params{channel};
  if (const QString key = m_membership.KeyFor(channel); !key.isEmpty())
    params << key;
  // Ahead of the lines that wait, so that entering a room is not held up by a long listing; those
  // lines still reach the old room, since it is left only after them.
  m_queue.PushFront(IrcMessage::Make(QStringLiteral("JOIN"), params).Serialise());
}

void IrcRoom::JoinLater()
{
  const double delay = m_joinDelay.Next();
  m_posts.PostDelayed(delay, [this, generation = ++m_joinGeneration] {
    if (m_state == State::SignedOn && m_joinGeneration == generation && !m_membership.In() && m_joining.isEmpty() &&
        !m_home.isEmpty()) {
      m_joiningRoom = RoomName(m_home);
      Join(m_home, false);
    }
  });
}

bool IrcRoom::IsOwn(const QString& nick) const { return !nick.isEmpty() && m_support.SameNick(nick, m_nick); }

// --- sending ---

void IrcRoom::SendNow(const IrcMessage& message) { m_connection.Send(message.Serialise()); }

void IrcRoom::Queue(const IrcMessage& message) { m_queue.Push(message.Serialise()); }

void IrcRoom::SayInChannel(const QString& text, bool urgent)
{
  const QString channel = m_membership.Channel();
  const auto queue = [this, urgent](const IrcMessage& message) {
    if (urgent)
      m_queue.PushUrgent(message.Serialise());
    else
      Queue(message);
  };
  if (const auto action = ActionText(text)) {
    for (const QString& piece : SplitIrcText(RenderForIrc(*action), TextBudget() - kActionFrame))
      queue(IrcMessage::Make(QStringLiteral("PRIVMSG"), {channel, QStringLiteral("\x01"
                                                                                 "ACTION ") +
                                                                      piece + u'\x01'}));
    return;
  }
  for (const QString& piece : SplitIrcText(RenderForIrc(text), TextBudget()))
    queue(IrcMessage::Make(QStringLiteral("PRIVMSG"), {channel, piece}));
}

int IrcRoom::TextBudget() const
{
  const QString source = m_ownSource.isEmpty()
                             ? m_nick + u'!' + QString(kUserEstimate, u'u') + u'@' + QString(kHostEstimate, u'h')
                             : m_ownSource;
  const QString frame = u':' + source + QStringLiteral(" PRIVMSG ") + m_membership.Channel() + QStringLiteral(" :");
  return kLineBytes - 2 - static_cast<int>(frame.toUtf8().size());
}

void IrcRoom::ShowMembers()
{
  // A flood of comings and goings is shown in batches, a few times a second, never line by line;
  // a change after a quiet spell is shown at once.
  if (m_membersDue)
    return;
  m_membersDue = true;
  const double wait = m_membersShownAt + kMembersShownEvery - m_loop.Now();
  if (m_membersShownAt < 0 || wait <= 0) {
    FlushMembers();
    return;
  }
  m_posts.PostDelayed(wait, [this] { FlushMembers(); });
}

void IrcRoom::FlushMembers()
{
  if (!std::exchange(m_membersDue, false))
    return;
  m_membersShownAt = m_loop.Now();
  if (onMembers)
    onMembers(m_membership.Members());
}

bool IrcRoom::MembersOverflowed()
{
  if (!m_membership.Overflowed())
    return false;
  Lost(QStringLiteral("the server named more than %1 members of %2")
           .arg(ChannelMembership::kMemberLimit)
           .arg(m_membership.Channel()));
  return true;
}

void IrcRoom::TellOnStandardError(const QString& text) const
{
  platform::Tell("irc " + m_settings.host.toStdString() + ":" + std::to_string(m_settings.port), text.toStdString());
}

bool IrcRoom::RoomCanShow()
{
  const double now = m_loop.Now();
  if (m_lineAllowance.Take(now)) {
    if (m_linesDropped > 0 && m_lineAllowance.Tokens() >= kShownBurst / 2) {
      TellOnStandardError(
          QStringLiteral("the room could not show %1 lines of a flood; they were dropped").arg(m_linesDropped));
      m_linesDropped = 0;
    }
    return true;
  }
  ++m_linesDropped;
  if (m_dropsToldAt < 0 || now - m_dropsToldAt >= 5.0) {
    m_dropsToldAt = now;
    TellOnStandardError(
        QStringLiteral("more lines arrive than the room can show; %1 dropped so far").arg(m_linesDropped));
  }
  return false;
}

} // namespace irc

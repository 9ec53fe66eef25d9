#include "platform/irc/IrcRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcHtml.h"
#include "platform/irc/IrcMessage.h"
#include "system/diagnostics/ReportOnce.h"

#include <algorithm>
#include <cstdio>

namespace irc {

namespace {

/** What the network may add to our nick in the source it shows others: "!" user "@" host. */
constexpr int kUserEstimate = 10;
constexpr int kHostEstimate = 63;
/** The owner's lines kept while out of the channel; older ones give way. */
constexpr qsizetype kWaitingLines = 500;
/** Other members' lines the room shows at once, and after that each second. */
constexpr double kShownBurst = 500.0;
constexpr double kShownPerSecond = 250.0;
const QString kUserName = QStringLiteral("tunzel");
const QString kQuitMessage = QStringLiteral("signed off");

} // namespace

IrcRoom::IrcRoom(platform::EventLoop& loop, IrcSettings settings)
    : m_loop(loop), m_settings(std::move(settings)), m_connection(m_settings),
      m_queue(loop, m_settings.floodBurst, m_settings.floodInterval,
              [this](const QByteArray& line) { m_connection.Send(line); }),
      m_capabilities(m_settings.account, m_settings.tls), m_home(HomeChannelFor(m_settings.room)),
      m_joinDelay(m_settings.retryFirst, m_settings.retryMax), m_retryDelay(m_settings.retryFirst, m_settings.retryMax),
      m_lineAllowance(kShownBurst, kShownPerSecond, loop.Now())
{
  m_queue.Hold();
  m_connection.onConnected = [this] { Connected(); };
  m_connection.onMessage = [this](const IrcMessage& message) { Received(message); };
  m_connection.onClosed = [this](const QString& reason) { Lost(reason); };
  m_capabilities.onSend = [this](const QByteArray& line) { m_connection.Send(line); };
  m_capabilities.onPassword = [this] {
    // Read afresh from its file, like the server password; the negotiation wipes it once sent.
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

void IrcRoom::Say(const QString& text)
{
  if (m_state != State::SignedOn || (!m_membership.In() && m_shown.isEmpty()))
    return;
  // The server does not echo our lines: the room shows them now, while they wait for their turn.
  if (onLine)
    onLine(m_nick, text);
  if (m_membership.In()) {
    SayInChannel(text);
    return;
  }
  // Out of the channel for now: the line goes out once we are back.
  m_waiting.append(text);
  if (m_waiting.size() > kWaitingLines) {
    m_waiting.removeFirst();
    ++m_waitingDropped;
  }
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
  Forget();
  Report(m_serverError.isEmpty() ? reason : m_serverError);

  const double delay = m_retryDelay.Next();
  m_posts.PostDelayed(delay, [this, attempt = ++m_retryGeneration] {
    if (m_state == State::Waiting && m_retryGeneration == attempt)
      Connect();
  });
  // Told last: the client may ask for something new at once.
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
  Forget();
}

void IrcRoom::Forget()
{
  ++m_joinGeneration;
  m_nick.clear();
  m_shown.clear();
  m_joining.clear();
  m_membership.Left();
  m_waiting.clear();
  m_waitingDropped = 0;
  m_out = false;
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

void IrcRoom::SayInChannel(const QString& text)
{
  const QString channel = m_membership.Channel();
  for (const QString& piece : SplitIrcText(RenderForIrc(text), TextBudget()))
    Queue(IrcMessage::Make(QStringLiteral("PRIVMSG"), {channel, piece}));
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
  if (onMembers)
    onMembers(m_membership.Members());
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

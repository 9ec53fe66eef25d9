#include "platform/irc/IrcRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcHtml.h"
#include "platform/irc/IrcMessage.h"

#include <algorithm>
#include <cstdio>

namespace irc {

namespace {

/** The protocol's longest line, line ending included. */
constexpr int kLineBytes = 512;
/** What the network may add to our nick in the source it shows others: "!" user "@" host. */
constexpr int kUserEstimate = 10;
constexpr int kHostEstimate = 63;
/** Nicks tried before registering is given up (and tried again later). */
constexpr int kNickAttempts = 20;
/** The longest nick every network takes. */
constexpr int kShortestNickLimit = 9;
const QString kFallbackNick = QStringLiteral("tunzel");
const QString kUserName = QStringLiteral("tunzel");
const QString kQuitMessage = QStringLiteral("signed off");
/** The prefixes a NAMES reply puts before the nicks of channel operators, voiced members etc. */
const QString kMemberPrefixes = QStringLiteral("~&@%+");

bool IsNickChar(QChar c)
{
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
    return true;
  return QStringView(u"[]\\`_^{|}-").contains(c);
}

bool IsChannelChar(QChar c)
{
  return c.unicode() >= 0x20 && c.unicode() != 0x7F && c != u',' && c != u':' && c != u' ';
}

} // namespace

IrcRoom::IrcRoom(platform::EventLoop& loop, IrcSettings settings)
    : m_loop(loop), m_settings(std::move(settings)), m_connection(m_settings),
      m_queue(loop, m_settings.floodBurst, m_settings.floodInterval,
              [this](const QByteArray& line) { m_connection.Send(line); }),
      m_capabilities(m_settings.account, m_settings.tls),
      m_home(ChannelFor(m_settings.room)), m_retryDelay(m_settings.retryFirst), m_self(std::make_shared<IrcRoom*>(this))
{
  m_queue.Hold();
  m_connection.onConnected = [this] { Connected(); };
  m_connection.onMessage = [this](const IrcMessage& message) { Received(message); };
  m_connection.onClosed = [this](const QString& reason) { Lost(reason); };
  m_capabilities.onSend = [this](const QByteArray& line) { m_connection.Send(line); };
  m_capabilities.onPassword = [this] { return m_settings.password; };
  m_capabilities.onNote = [this](const QString& note) {
    std::fprintf(stderr, "tunzel: irc %s:%u: %s\n", qPrintable(m_settings.host), unsigned{m_settings.port},
                 qPrintable(note));
    if (onReport)
      onReport(note);
  };
}

IrcRoom::~IrcRoom()
{
  if (m_state == State::SignedOn) {
    // Leaving: what is still waiting goes out now, ahead of the goodbye; nobody is told anything.
    for (const QByteArray& line : m_queue.TakeAll())
      m_connection.Send(line);
    SendNow(IrcMessage::Make(QStringLiteral("QUIT"), {kQuitMessage}));
    m_connection.Close(true);
  }
  Stop();
}

std::unique_ptr<aolclient::RoomBackend> MakeIrcRoom(platform::EventLoop& loop, const IrcSettings& settings)
{
  return std::make_unique<IrcRoom>(loop, settings);
}

QString IrcRoom::ChannelFor(const QString& room)
{
  QString key = room;
  key.remove(u' ');
  key = key.toLower();
  if (key.isEmpty() || !std::all_of(key.cbegin(), key.cend(), IsChannelChar))
    return QString();
  return u'#' + key;
}

QString IrcRoom::NickFor(const QString& name)
{
  QString nick;
  for (QChar c : name.trimmed())
    nick += IsNickChar(c) ? c : u'_';
  if (nick.isEmpty())
    return kFallbackNick;
  if ((nick[0] >= u'0' && nick[0] <= u'9') || nick[0] == u'-')
    nick.prepend(u'_');
  return nick;
}

// --- what the client asks ---

void IrcRoom::SignOn(const QString& name)
{
  if (m_state != State::Off)
    return;
  m_wantedNick = NickFor(name);
  m_nickAttempt = 0;
  m_nickLimit = 0;
  m_retryDelay = m_settings.retryFirst;
  const double shortest = std::min({m_settings.pingAfter, m_settings.pingTimeout, m_settings.connectTimeout});
  const int tickMs = std::clamp(static_cast<int>(shortest * 1000 / 4), 50, 1000);
  m_timer = m_loop.StartTimer(tickMs, [this] { Tick(); });
  Connect();
}

void IrcRoom::SignOff()
{
  if (m_state == State::Off)
    return;
  if (m_state == State::SignedOn) {
    for (const QByteArray& line : m_queue.TakeAll())
      m_connection.Send(line);
    SendNow(IrcMessage::Make(QStringLiteral("QUIT"), {kQuitMessage}));
    m_connection.Close(true);
  }
  Stop();
  if (onSignedOn)
    onSignedOn(QString());
}

void IrcRoom::Enter(const QString& room)
{
  const QString channel = ChannelFor(room);
  std::weak_ptr<IrcRoom*> self = m_self;
  if (channel.isEmpty()) {
    // Answered like the server's refusals: a moment later, never inside the request.
    m_loop.Post([self, room] {
      if (auto alive = self.lock(); alive && (*alive)->onRefused)
        (*alive)->onRefused(room, true);
    });
    return;
  }
  if (m_state != State::SignedOn) {
    m_home = channel;
    return;
  }
  if (!m_channel.isEmpty() && SameIrcName(channel, m_channel)) {
    m_loop.Post([self] {
      IrcRoom* irc = nullptr;
      if (auto alive = self.lock())
        irc = *alive;
      if (!irc || irc->m_channel.isEmpty())
        return;
      if (irc->onEntered)
        irc->onEntered(irc->m_channel.mid(1));
      irc->ShowMembers();
    });
    return;
  }
  if (!m_joining.isEmpty() && SameIrcName(channel, m_joining))
    return;
  m_joiningRoom = room;
  Join(channel);
}

void IrcRoom::Say(const QString& text)
{
  if (m_state != State::SignedOn || m_channel.isEmpty())
    return;
  // The server does not echo our lines: the room shows them now, while they wait for their turn.
  const QString channel = m_channel;
  const int budget = TextBudget();
  if (onLine)
    onLine(m_nick, text);
  for (const QString& piece : SplitIrcText(RenderForIrc(text), budget))
    Queue(IrcMessage::Make(QStringLiteral("PRIVMSG"), {channel, piece}));
}

// --- the connection ---

void IrcRoom::Connect()
{
  m_state = State::Connecting;
  m_attemptStarted = m_loop.Now();
  m_serverError.clear();
  m_connection.Open();
}

void IrcRoom::Connected()
{
  m_state = State::Registering;
  m_lastHeard = m_loop.Now();
  m_pingSent = -1.0;
  m_nickAttempt = 0;
  // With an account the password is the account's: it goes by SASL only, never as PASS.
  m_capabilities.Begin();
  if (!m_settings.password.isEmpty() && m_settings.account.isEmpty())
    SendNow(IrcMessage::Make(QStringLiteral("PASS"), {m_settings.password}));
  SendNow(IrcMessage::Make(QStringLiteral("NICK"), {NickCandidate()}));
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
  m_nick.clear();
  m_channel.clear();
  m_joining.clear();
  m_members.clear();
  m_gathering = false;
  Report(m_serverError.isEmpty() ? reason : m_serverError);

  const double delay = m_retryDelay;
  m_retryDelay = std::min(m_retryDelay * 2, m_settings.retryMax);
  std::weak_ptr<IrcRoom*> self = m_self;
  m_loop.PostDelayed(delay, [self, attempt = ++m_retryGeneration] {
    if (auto alive = self.lock();
        alive && (*alive)->m_state == State::Waiting && (*alive)->m_retryGeneration == attempt)
      (*alive)->Connect();
  });
  // Told last: the client may ask for something new at once.
  if (wasSignedOn && onSignedOn)
    onSignedOn(QString());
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
  m_nick.clear();
  m_channel.clear();
  m_joining.clear();
  m_members.clear();
  m_gathering = false;
}

void IrcRoom::Tick()
{
  const double now = m_loop.Now();
  if (m_state == State::Connecting || m_state == State::Registering) {
    if (now - m_attemptStarted > m_settings.connectTimeout)
      Lost(QStringLiteral("no welcome from the server within %1 s").arg(m_settings.connectTimeout));
    return;
  }
  if (m_state != State::SignedOn)
    return;
  if (m_pingSent < 0 && now - m_lastHeard >= m_settings.pingAfter) {
    m_pingSent = now;
    SendNow(IrcMessage::Make(QStringLiteral("PING"), {kUserName}));
  } else if (m_pingSent >= 0 && now - m_pingSent >= m_settings.pingTimeout) {
    Lost(QStringLiteral("no answer to a ping within %1 s").arg(m_settings.pingTimeout));
  }
}

void IrcRoom::Report(const QString& what)
{
  // Each kind of failure is told once, until the connection works again.
  if (m_reported.contains(what))
    return;
  m_reported.insert(what);
  std::fprintf(stderr, "tunzel: irc %s:%u: %s\n", qPrintable(m_settings.host), unsigned{m_settings.port},
               qPrintable(what));
  if (onReport)
    onReport(what);
}

// --- what the server says ---

void IrcRoom::Received(const IrcMessage& message)
{
  m_lastHeard = m_loop.Now();
  m_pingSent = -1.0;
  if (m_capabilities.Handle(message))
    return;
  const QString& command = message.command;
  const QString nick = message.SourceNick();
  if (command == u"PING") {
    IrcMessage pong = IrcMessage::Make(QStringLiteral("PONG"), message.params);
    SendNow(pong);
  } else if (command == u"001") {
    Welcomed(message.Param(0));
  } else if (command == u"432" || command == u"433" || command == u"436") {
    NickRefused(message);
  } else if (command == u"437") {
    // "Temporarily unavailable": a nick held back after use, or a channel.
    if (message.Param(1).startsWith(u'#'))
      Refused(message.Param(1));
    else
      NickRefused(message);
  } else if (command == u"403" || command == u"405" || command == u"471" || command == u"473" || command == u"474" ||
             command == u"475" || command == u"479") {
    Refused(message.Param(1));
  } else if (command == u"JOIN") {
    Joined(nick, message.Param(0), message.source);
  } else if (command == u"PART") {
    Left(nick, message.Param(0));
  } else if (command == u"KICK") {
    Left(message.Param(1), message.Param(0));
  } else if (command == u"QUIT") {
    Quit(nick);
  } else if (command == u"NICK") {
    NickChanged(nick, message.Param(0));
  } else if (command == u"353" && message.params.size() >= 3) {
    Names(message.params[message.params.size() - 2], message.params.last());
  } else if (command == u"366") {
    NamesEnd(message.Param(1));
  } else if (command == u"PRIVMSG") {
    Message(nick, message.Param(0), message.Param(1));
  } else if (command == u"464") {
    m_serverError = QStringLiteral("the server did not accept the password");
  } else if (command == u"ERROR") {
    if (m_serverError.isEmpty())
      m_serverError = QStringLiteral("the server ended the connection: ") + message.Param(0);
  }
}

void IrcRoom::Welcomed(const QString& nick)
{
  if (m_state != State::Registering)
    return;
  m_state = State::SignedOn;
  m_nick = nick;
  m_retryDelay = m_settings.retryFirst;
  if (!m_reported.isEmpty()) {
    m_reported.clear();
    std::fprintf(stderr, "tunzel: irc %s:%u: signed on again as %s\n", qPrintable(m_settings.host),
                 unsigned{m_settings.port}, qPrintable(nick));
  }
  m_queue.Resume();
  if (onSignedOn)
    onSignedOn(m_nick);
  if (m_state == State::SignedOn && !m_home.isEmpty()) {
    m_joiningRoom = m_home.mid(1);
    Join(m_home);
  }
}

QString IrcRoom::NickCandidate() const
{
  const QString suffix = m_nickAttempt == 0   ? QString()
                         : m_nickAttempt == 1 ? QStringLiteral("_")
                                              : u'_' + QString::number(m_nickAttempt);
  QString base = m_wantedNick;
  if (m_nickLimit > 0)
    base = base.left(std::max<qsizetype>(1, m_nickLimit - suffix.size()));
  return base + suffix;
}

void IrcRoom::NickRefused(const IrcMessage& message)
{
  if (m_state != State::Registering)
    return;
  if (message.command == u"432") {
    // An erroneous nick: too long for this network, or not a nick at all.
    if (m_nickLimit == 0 && NickCandidate().size() > kShortestNickLimit) {
      m_nickLimit = kShortestNickLimit;
    } else if (m_wantedNick != kFallbackNick) {
      m_wantedNick = kFallbackNick;
      m_nickAttempt = 0;
    } else {
      ++m_nickAttempt;
    }
  } else {
    ++m_nickAttempt;
  }
  if (m_nickAttempt >= kNickAttempts) {
    Lost(QStringLiteral("the server took none of the nicks tried"));
    return;
  }
  SendNow(IrcMessage::Make(QStringLiteral("NICK"), {NickCandidate()}));
}

void IrcRoom::Join(const QString& channel)
{
  m_joining = channel;
  // Ahead of the lines that wait, so that entering a room is not held up by a long listing; those
  // lines still reach the old room, since it is left only after them.
  m_queue.PushFront(IrcMessage::Make(QStringLiteral("JOIN"), {channel}).Serialise());
}

void IrcRoom::Joined(const QString& nick, const QString& channel, const QString& source)
{
  if (!SameIrcName(nick, m_nick)) {
    if (!m_channel.isEmpty() && SameIrcName(channel, m_channel) && !m_members.contains(nick)) {
      m_members.append(nick);
      ShowMembers();
    }
    return;
  }
  m_ownSource = source;
  if (m_joining.isEmpty() || !SameIrcName(channel, m_joining)) {
    // A join nobody waits for any more (another room was asked for meanwhile): leave it again.
    if (m_channel.isEmpty() || !SameIrcName(channel, m_channel))
      Queue(IrcMessage::Make(QStringLiteral("PART"), {channel}));
    return;
  }
  const QString old = m_channel;
  m_channel = channel;
  m_home = channel;
  m_joining.clear();
  m_members = QStringList{m_nick};
  m_gathering = false;
  if (!old.isEmpty() && !SameIrcName(old, channel))
    Queue(IrcMessage::Make(QStringLiteral("PART"), {old}));
  if (onEntered)
    onEntered(channel.mid(1));
  ShowMembers();
}

void IrcRoom::Left(const QString& nick, const QString& channel)
{
  if (m_channel.isEmpty() || !SameIrcName(channel, m_channel))
    return;
  if (SameIrcName(nick, m_nick)) {
    // Put out of the room (kicked): its lines no longer reach us, nor ours it.
    m_channel.clear();
    m_members.clear();
  } else {
    m_members.removeIf([&](const QString& member) { return SameIrcName(member, nick); });
  }
  ShowMembers();
}

void IrcRoom::Quit(const QString& nick)
{
  if (m_members.removeIf([&](const QString& member) { return SameIrcName(member, nick); }) > 0)
    ShowMembers();
}

void IrcRoom::NickChanged(const QString& from, const QString& to)
{
  for (QString& member : m_members)
    if (SameIrcName(member, from))
      member = to;
  if (SameIrcName(from, m_nick)) {
    m_nick = to;
    const qsizetype bang = m_ownSource.indexOf(u'!');
    m_ownSource = bang < 0 ? to : to + m_ownSource.mid(bang);
    if (onSignedOn)
      onSignedOn(m_nick);
  }
  ShowMembers();
}

void IrcRoom::Names(const QString& channel, const QString& names)
{
  if (m_channel.isEmpty() || !SameIrcName(channel, m_channel))
    return;
  if (!m_gathering) {
    m_names.clear();
    m_gathering = true;
  }
  for (QString name : names.split(u' ', Qt::SkipEmptyParts)) {
    qsizetype start = 0;
    while (start < name.size() && kMemberPrefixes.contains(name[start]))
      ++start;
    name = name.mid(start);
    const qsizetype bang = name.indexOf(u'!');
    if (bang >= 0)
      name.truncate(bang);
    if (!name.isEmpty())
      m_names.append(name);
  }
}

void IrcRoom::NamesEnd(const QString& channel)
{
  if (!m_gathering || m_channel.isEmpty() || !SameIrcName(channel, m_channel))
    return;
  m_gathering = false;
  m_members = m_names;
  ShowMembers();
}

void IrcRoom::Refused(const QString& channel)
{
  if (m_joining.isEmpty() || !SameIrcName(channel, m_joining))
    return;
  m_joining.clear();
  if (onRefused)
    onRefused(m_joiningRoom, true);
}

void IrcRoom::Message(const QString& nick, const QString& target, const QString& text)
{
  if (m_state != State::SignedOn || m_channel.isEmpty() || !SameIrcName(target, m_channel))
    return;
  // Our own lines were shown when they were said; a server that echoes them is not heard twice.
  if (SameIrcName(nick, m_nick))
    return;
  // CTCP (an action, a version query) is not a line of the room.
  if (text.startsWith(u'\x01'))
    return;
  if (onLine)
    onLine(nick, StripIrcFormatting(text));
}

// --- sending ---

void IrcRoom::SendNow(const IrcMessage& message) { m_connection.Send(message.Serialise()); }

void IrcRoom::Queue(const IrcMessage& message) { m_queue.Push(message.Serialise()); }

int IrcRoom::TextBudget() const
{
  const QString source = m_ownSource.isEmpty()
                             ? m_nick + u'!' + QString(kUserEstimate, u'u') + u'@' + QString(kHostEstimate, u'h')
                             : m_ownSource;
  const QString frame = u':' + source + QStringLiteral(" PRIVMSG ") + m_channel + QStringLiteral(" :");
  return kLineBytes - 2 - static_cast<int>(frame.toUtf8().size());
}

void IrcRoom::ShowMembers()
{
  if (onMembers)
    onMembers(m_members);
}

} // namespace irc

/*
 * Drives the client's side of the room: it signs on, reaches the target channel, sends lines and
 * voice, and recovers from losses. SignOn leads through Connect and Connected to Syncing; once the
 * server's sync sets the state to In, GoToTarget asks for a move or a new channel, and Arrived
 * marks the room as standing there. The state m_in gates text and voice, while m_queue keeps texts
 * held outside the channel. Lost and LeftTarget both hold the queue and retry after a backoff.
 * Generation counters turn delayed retries into no-ops once something newer has happened.
 */
#include "platform/mumble/MumbleRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/aolclient/Secrets.h"
#include "platform/mumble/MumbleMessages.pb.h"
#include "system/diagnostics/ReportOnce.h"

#include <algorithm>
#include <string>

namespace mumble {

using namespace wire;

namespace {

/** The protocol version said to the server: 1.3.0, the first with Opus and the legacy voice packets. */
constexpr std::uint32_t kProtocolVersion = (1U << 16) | (3U << 8);
/** The owner's lines kept while out of the channel; more are dropped, and counted. */
constexpr std::size_t kWaitingLines = 500;
/** How long the end of the program may take to send the lines still waiting (eight at the server's pace). */
constexpr double kLeavingSeconds = 10.0;
/** Bytes of voice that may wait in the socket before a packet is dropped instead of sent late. */
constexpr qint64 kVoiceBacklogBytes = qint64{16} * 1024;
/** The voice's bit rate when the server sets no limit, and the least worth sending. */
constexpr int kVoiceBitrate = 96000;
constexpr int kLeastVoiceBitrate = 16000;
/** What the tunnel, TCP/IP and the voice packet's header add to each 20 ms packet, in bytes. */
constexpr int kPacketOverheadBytes = 12 + 20 + 20 + 6;
// Fifty packets of 20 ms fill a second, so the overhead comes to 58 * 8 * 50 = 23200 bits a
// second.
constexpr int kPacketsPerSecond = 50;

std::string Utf8(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/** Two channel names are one room when they match without regard to spaces and case, as `.pr` compares rooms. */
QString ComparisonForm(const QString& name)
{
  // Only the plain space is removed, so "Chess Club" and "chessclub" both become "chessclub",
  // while a tab would still tell two names apart.
  QString form = name;
  form.remove(u' ');
  return form.toLower();
}

} // namespace

MumbleRoom::MumbleRoom(platform::EventLoop& loop, MumbleSettings settings)
    : m_loop(loop), m_settings(std::move(settings)),
      m_queue(loop, m_settings.textBurst, m_settings.textPerSecond, m_settings.textMargin,
              [this](const MumblePacer::Item& item) {
                // Texts are queued as bare UTF-8 and framed by SendText when their turn comes;
                // control items are complete frames already and need no channel to stand in.
                if (!item.control)
                  SendText(item.bytes);
                else if (m_connection)
                  m_connection->Send(item.bytes);
              }),
      m_target(ChannelPath(m_settings.room)), m_retry(m_settings.retryFirst, m_settings.retryMax),
      m_going(m_settings.retryFirst, m_settings.retryMax), m_posts(loop)
{
  // The room stands in no channel yet, and SendText discards a line taken from the queue in that
  // state, so texts must wait until Arrived resumes the queue.
  m_queue.Hold();
}

MumbleRoom::~MumbleRoom()
{
  // Leaving: the lines still waiting go out at the server's pace, for ten seconds at most; what is left is counted.
  m_leaving = true;
  // Flushing comes before Finish and Stop because it needs the connection open and m_in still
  // true; outside the channel SendText would discard every line.
  if (m_state == State::In && m_in)
    if (const std::size_t left = m_queue.Flush(kLeavingSeconds); left > 0)
      platform::Tell(Part(), std::to_string(left) + " lines still waiting for the server's pace were not sent");
  if (m_connection)
    m_connection->Finish();
  Stop();
}

std::unique_ptr<MumbleRoom> MakeMumbleRoom(platform::EventLoop& loop, const MumbleSettings& settings)
{
  return std::make_unique<MumbleRoom>(loop, settings);
}

// --- what the client asks ---

void MumbleRoom::SignOn(const QString& name)
{
  // Only a room that is fully off starts a connection; a second call while connecting or waiting
  // to retry changes nothing.
  if (m_state != State::Off)
    return;
  m_name = name;
  m_connection = std::make_unique<MumbleConnection>(m_settings, name);
  m_connection->onConnected = [this] { Connected(); };
  m_connection->onFrame = [this](std::uint16_t type, const QByteArray& payload) { Received(type, payload); };
  m_connection->onClosed = [this](const QString& reason) { Lost(reason); };
  m_connection->onNote = [this](const QString& note) { Note(note); };
  m_retry.Reset();
  m_going.Reset();
  const double shortest = std::min({m_settings.pingInterval, m_settings.connectTimeout, m_settings.silenceTimeout});
  // The timer runs at a quarter of the shortest limit, kept between 50 and 1000 ms: a shortest
  // limit of 2 s gives 500 ms, 10 s would give 2500 and is cut to 1000. A timeout is therefore
  // noticed up to about one period late.
  m_timer = m_loop.StartTimer(std::clamp(static_cast<int>(shortest * 1000 / 4), 50, 1000), [this] { Tick(); });
  Connect();
}

void MumbleRoom::SignOff()
{
  if (m_state == State::Off)
    return;
  // The state is Off and the flag is cleared before the callback runs, so a handler that signs on
  // again at once is not turned away by SignOn.
  Stop();
  m_queue.Clear();
  const bool was = std::exchange(m_signedOn, false);
  if (was && onSignedOn)
    onSignedOn(QString());
}

void MumbleRoom::Enter(const QString& room)
{
  const auto refuse = [this, room](const QString& why) {
    // Answered like the server's refusals: a moment later, never inside the request.
    m_posts.Post([this, room, why] {
      Tell(QStringLiteral("cannot enter %1: %2").arg(room, why));
      if (onRefused)
        onRefused(room, true);
    });
  };
  if (ComparisonForm(room).isEmpty() || room.contains(u'/')) {
    refuse(QStringLiteral("no Mumble channel can have that name"));
    return;
  }
  if (m_state != State::In || !m_in) {
    refuse(QStringLiteral("not in a channel of the server now"));
    return;
  }
  if (ComparisonForm(ChannelName(m_current)) == ComparisonForm(room)) {
    // The answer is posted, so the room may have lost its channel by the time it runs; m_in is
    // checked again for that reason.
    m_posts.Post([this] {
      if (!m_in)
        return;
      if (onEntered)
        onEntered(ChannelName(m_current));
      ShowMembers();
    });
    return;
  }
  // A refusal puts this target back, so that later reconnections return to the old channel and not
  // to the refused one.
  m_previousTarget = m_target;
  m_previousTemporary = m_targetTemporary;
  const auto existing = ChildNamed(m_current, room);
  // An existing channel is stored under its own spelling, so asking for "chess club" where "Chess
  // Club" exists targets the latter. Only a missing one keeps the typed name and is marked to be
  // made.
  m_target = PathOf(m_current) << (existing ? ChannelName(*existing) : room);
  m_targetTemporary = !existing;
  m_entering = room;
  // Cancels a return still scheduled by GoLater, which would otherwise act on the new target a
  // second time.
  m_goGeneration++;
  GoToTarget();
}

void MumbleRoom::Say(const QString& text)
{
  // The test is for being signed on, not for standing in the channel: lines said during a
  // reconnection are accepted and wait in the queue.
  if (!m_signedOn)
    return;
  // The server does not echo our messages: the room shows them now, while they wait for their turn.
  if (onLine)
    onLine(m_name, text);
  if (m_queue.Pending() >= kWaitingLines) {
    if (m_linesDropped++ == 0)
      platform::Tell(Part(), "too many lines wait for the channel; the newest are dropped");
    return;
  }
  m_queue.Push(text.toUtf8());
}

void MumbleRoom::SendVoice(const QByteArray& packet)
{
  // Voice bypasses the pacer, and nothing is kept for later: a packet that cannot go now is
  // dropped.
  if (m_state != State::In || !m_in || !m_connection || m_connection->Unsent() > kVoiceBacklogBytes)
    return;
  m_connection->Send(Frame(MessageType::UdpTunnel, packet));
}

int MumbleRoom::VoiceBitrate() const
{
  if (m_bandwidth <= 0)
    return kVoiceBitrate;
  // The server counts what each packet costs on the wire; what is left of its limit is the codec's.
  const int left = m_bandwidth - kPacketOverheadBytes * 8 * kPacketsPerSecond;
  // A tenth of what remains is left as headroom. A limit of 72000 leaves 48800 after the overhead
  // and gives 43920; a limit of 30000 gives 6120, which is raised to 16000 even though that
  // exceeds the limit.
  return std::clamp(left * 9 / 10, kLeastVoiceBitrate, kVoiceBitrate);
}

// --- the connection ---

void MumbleRoom::Connect()
{
  // Channel, user and session ids belong to one connection, so they are forgotten here and filled
  // again from what the server sends. The target path is made of names and survives.
  m_state = State::Connecting;
  m_attemptStarted = m_loop.Now();
  m_serverError.clear();
  m_channels.clear();
  m_users.clear();
  m_haveSession = false;
  m_connection->Open();
}

void MumbleRoom::Connected()
{
  // The clocks restart here, so the sync timeout counts from the established connection and the
  // silence check does not use times from an earlier one.
  m_state = State::Syncing;
  m_attemptStarted = m_loop.Now();
  m_lastHeard = m_loop.Now();
  m_lastPing = m_loop.Now();
  m_queue.Restart();
  Version version;
  version.set_version(kProtocolVersion);
  version.set_release("tunzel " TUNZEL_VERSION);
  version.set_os("Linux");
  m_connection->Send(Frame(MessageType::Version, version));

  Authenticate authenticate;
  authenticate.set_username(Utf8(m_name));
  if (m_settings.HasPassword()) {
    QString error;
    QString password = m_settings.Password(error);
    // A password that cannot be read is reported, but the sign-on goes on; with an empty password
    // the field is left unset.
    if (!error.isEmpty())
      Report(error);
    if (!password.isEmpty()) {
      QByteArray bytes = password.toUtf8();
      authenticate.set_password(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      aolclient::WipeSecret(bytes);
    }
    aolclient::WipeSecret(password);
  }
  authenticate.set_opus(true);
  QByteArray frame = Frame(MessageType::Authenticate, authenticate);
  m_connection->Send(frame);
  aolclient::WipeSecret(frame);
  if (authenticate.has_password()) {
    std::string* secret = authenticate.mutable_password();
    std::fill(secret->begin(), secret->end(), '\0');
  }
}

void MumbleRoom::Lost(const QString& reason)
{
  // One loss may be noticed twice, for instance by a timeout and by the closing socket; the second
  // is ignored so that only one retry is scheduled and the backoff advances once.
  if (m_state == State::Off || m_state == State::Waiting)
    return;
  const bool wasIn = m_in;
  m_connection->Close();
  m_queue.Hold();
  m_state = State::Waiting;
  m_in = false;
  m_moveAsked = false;
  m_channels.clear();
  m_users.clear();
  m_haveSession = false;
  if (m_connection->CertificateRefused())
    m_serverError.clear();
  // The server's own words, such as a kick or a rejected name, say more than the socket's reason
  // and win, except when the certificate was refused.
  Report(m_serverError.isEmpty() ? reason : m_serverError);
  if (wasIn)
    VoiceAllowed();

  const double delay = m_retry.Next();
  // The counter is raised as the task is made and again by Stop, so a task from before a sign-off
  // cannot reconnect a later session.
  m_posts.PostDelayed(delay, [this, attempt = ++m_retryGeneration] {
    if (m_state == State::Waiting && m_retryGeneration == attempt)
      Connect();
  });
}

void MumbleRoom::Stop()
{
  if (m_connection)
    m_connection->Close(true);
  m_queue.Hold();
  if (m_timer)
    m_loop.StopTimer(std::exchange(m_timer, 0));
  m_state = State::Off;
  m_in = false;
  ++m_retryGeneration;
  ++m_goGeneration;
}

// At most one branch runs per tick, with the timeouts ahead of the ping. Any frame received renews
// m_lastHeard, so on a quiet server the ping's answers are what keep the silence timeout away.
void MumbleRoom::Tick()
{
  const double now = m_loop.Now();
  const double waited = now - m_attemptStarted;
  if (m_state == State::Connecting && waited > m_settings.connectTimeout) {
    Lost(m_connection->Handshaking() ? QStringLiteral("no TLS handshake within %1 s").arg(m_settings.connectTimeout)
                                     : QStringLiteral("no connection within %1 s").arg(m_settings.connectTimeout));
  } else if (m_state == State::Syncing && waited > m_settings.syncTimeout) {
    Lost(QStringLiteral("the server did not let us in within %1 s").arg(m_settings.syncTimeout));
  } else if ((m_state == State::Syncing || m_state == State::In) && now - m_lastHeard > m_settings.silenceTimeout) {
    Lost(QStringLiteral("the server said nothing for %1 s").arg(m_settings.silenceTimeout));
  } else if ((m_state == State::Syncing || m_state == State::In) && now - m_lastPing >= m_settings.pingInterval) {
    m_lastPing = now;
    Ping ping;
    ping.set_timestamp(static_cast<std::uint64_t>(now * 1000));
    m_connection->Send(Frame(MessageType::Ping, ping));
  }
}

void MumbleRoom::Report(const QString& what)
{
  // Each kind of problem is told once, until the room stands in its channel again.
  if (what.isEmpty() || m_reported.contains(what))
    return;
  m_reported.insert(what);
  Tell(what);
  if (onReport)
    onReport(what);
}

void MumbleRoom::Tell(const QString& text)
{
  // Only an immediate repeat is suppressed. An empty text clears the status through onStatus and
  // prints nothing.
  if (text == m_told)
    return;
  m_told = text;
  if (!text.isEmpty())
    platform::Tell(Part(), text.toStdString());
  if (onStatus)
    onStatus(text);
}

void MumbleRoom::Note(const QString& text)
{
  if (m_noted.contains(text))
    return;
  m_noted.insert(text);
  platform::Tell(Part(), text.toStdString());
}

std::string MumbleRoom::Part() const { return "mumble " + m_settings.Address().toStdString(); }

// --- channels ---

void MumbleRoom::GoToTarget()
{
  if (m_state != State::In)
    return;
  // Being there already needs no request and goes straight to Arrived; otherwise the move is asked
  // for and the server's answer decides.
  if (const auto target = Find(m_target)) {
    const auto self = m_users.find(m_session);
    if (self != m_users.end() && self->second.channel == *target) {
      Arrived();
      return;
    }
    MoveTo(*target);
    return;
  }
  const QStringList parentPath = m_target.mid(0, m_target.size() - 1);
  // A path of one name has the root, id 0, as its parent; for "Lobby/Den" the channel "Lobby" must
  // be known before "Den" can be made.
  const auto parent = parentPath.isEmpty() ? std::optional<std::uint32_t>(0) : Find(parentPath);
  if (m_targetTemporary && parent && !m_target.isEmpty()) {
    ChannelState make;
    make.set_parent(*parent);
    make.set_name(Utf8(m_target.last()));
    make.set_temporary(true);
    m_moveAsked = true;
    m_queue.PushControl(Frame(MessageType::ChannelState, make));
    return;
  }
  const QString missing = m_target.join(u'/');
  if (!m_entering.isEmpty()) {
    const QString room = std::exchange(m_entering, QString());
    m_target = m_previousTarget;
    m_targetTemporary = m_previousTemporary;
    Tell(QStringLiteral("cannot enter %1: no such channel").arg(room));
    if (onRefused)
      onRefused(room, true);
    return;
  }
  LeftTarget(QStringLiteral("the server has no channel %1").arg(missing));
}

void MumbleRoom::GoLater()
{
  const double delay = m_going.Next();
  // The wait may outlast its reason: a newer attempt, an arrival, a sign-off or a request under
  // way each make this task do nothing.
  m_posts.PostDelayed(delay, [this, generation = ++m_goGeneration] {
    if (m_goGeneration == generation && m_state == State::In && !m_in && !m_moveAsked)
      GoToTarget();
  });
}

void MumbleRoom::Arrived()
{
  m_moveAsked = false;
  const auto target = Find(m_target);
  // The server may repeat our own state without a move; an arrival already handled must not
  // announce the room again.
  if (!target || (m_in && m_current == *target))
    return;
  const bool wasIn = m_in;
  m_in = true;
  m_current = *target;
  m_going.Reset();
  ++m_goGeneration;
  m_entering.clear();
  if (!m_reported.isEmpty() || !m_told.isEmpty()) {
    m_reported.clear();
    platform::Tell(Part(), "in the channel " + PathOf(m_current).join(u'/').toStdString() + " again");
    Tell(QString());
  }
  // The same channel again (after a reconnection, a kick, a move) keeps its room window.
  const QString path = PathOf(m_current).join(u'/');
  if (path != std::exchange(m_shown, path) && onEntered)
    onEntered(ChannelName(m_current));
  ShowMembers();
  // Resuming comes after m_in and m_current are set, since SendText drops lines without the first
  // and addresses them with the second.
  m_queue.Resume();
  if (!wasIn)
    VoiceAllowed();
}

void MumbleRoom::LeftTarget(const QString& why)
{
  const bool wasIn = std::exchange(m_in, false);
  m_moveAsked = false;
  m_queue.Hold();
  Report(why);
  if (wasIn)
    VoiceAllowed();
  GoLater();
}

std::optional<std::uint32_t> MumbleRoom::Find(const QStringList& path) const
{
  // The walk starts at the root, so an empty path finds the root itself, and nothing is found
  // until the server has sent it.
  std::uint32_t at = 0;
  if (!m_channels.contains(0))
    return std::nullopt;
  for (const QString& name : path) {
    const auto child = ChildNamed(at, name);
    if (!child)
      return std::nullopt;
    at = *child;
  }
  return at;
}

std::optional<std::uint32_t> MumbleRoom::ChildNamed(std::uint32_t parent, const QString& name) const
{
  // The exact name first; then one that differs only in spaces and case.
  std::optional<std::uint32_t> loose;
  for (const auto& [id, channel] : m_channels) {
    // The root's parent field is also 0, so without this test it would count as its own child.
    if (id == 0 || channel.parent != parent)
      continue;
    if (channel.name == name)
      return id;
    if (!loose && ComparisonForm(channel.name) == ComparisonForm(name))
      loose = id;
  }
  return loose;
}

QStringList MumbleRoom::PathOf(std::uint32_t channel) const
{
  QStringList path;
  // The root is left out of the path. The depth limit ends the walk should the parents form a
  // loop, and an unknown parent leaves a partial path.
  for (int depth = 0; channel != 0 && depth < 64; ++depth) {
    const auto found = m_channels.find(channel);
    if (found == m_channels.end())
      break;
    path.prepend(found->second.name);
    channel = found->second.parent;
  }
  return path;
}

QString MumbleRoom::ChannelName(std::uint32_t channel) const
{
  const auto found = m_channels.find(channel);
  return found == m_channels.end() ? QString() : found->second.name;
}

void MumbleRoom::ShowMembers()
{
  QStringList members;
  for (const auto& [session, user] : m_users)
    if (user.channel == m_current && !user.name.isEmpty())
      members << user.name;
  std::sort(members.begin(), members.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  if (onMembers)
    onMembers(members);
}

void MumbleRoom::VoiceAllowed()
{
  if (onVoiceAllowed)
    onVoiceAllowed(m_in, VoiceBitrate());
}

// --- sending ---

void MumbleRoom::SendText(const QByteArray& utf8)
{
  if (!m_connection || !m_in)
    return;
  QString text = QString::fromUtf8(utf8);
  // The length is counted in UTF-16 units, not in bytes of UTF-8.
  if (text.size() > m_messageLength)
    text.truncate(m_messageLength);
  TextMessage message;
  message.add_channel_id(m_current);
  message.set_message(Utf8(text));
  m_connection->Send(Frame(MessageType::TextMessage, message));
  if (m_leaving)
    m_connection->Flush(); // no loop writes it out any more
}

void MumbleRoom::MoveTo(std::uint32_t channel)
{
  UserState move;
  move.set_session(m_session);
  move.set_channel_id(channel);
  // Set before queuing, because the frame may go out at once. It goes as a control message since
  // texts stay held until the arrival that this very move brings about.
  m_moveAsked = true;
  m_queue.PushControl(Frame(MessageType::UserState, move));
}

} // namespace mumble

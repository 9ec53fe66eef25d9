// What the server says to the MumbleRoom: the sign-on's end, the channels and users coming and going,
// the channel's text messages, the refusals and the server's limits.

#include "platform/mumble/MumbleRoom.h"

#include "interfaces/EventLoop.h"
#include "platform/mumble/MumbleMessages.pb.h"
#include "platform/mumble/MumbleText.h"

#include <algorithm>

namespace mumble {

using namespace wire;

namespace {

template <typename Message>
bool Parse(Message& message, const QByteArray& payload)
{
  return message.ParseFromArray(payload.constData(), static_cast<int>(payload.size()));
}

QString FromUtf8(const std::string& text)
{
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/** What a permission the server denied allows, in the words of its channel rights. */
QString PermissionText(std::uint32_t permission)
{
  struct Name {
    std::uint32_t bit;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {0x2, "to pass through the channel"}, {0x4, "to enter the channel"},          {0x40, "to make a channel"},
      {0x200, "to send text messages"},     {0x400, "to make a temporary channel"},
  };
  for (const Name& name : kNames)
    if (permission == name.bit)
      return QStringLiteral("the server does not give the permission %1").arg(QLatin1String(name.text));
  return QStringLiteral("permission denied");
}

QString RejectText(const Reject& reject)
{
  const QString reason = FromUtf8(reject.reason());
  switch (reject.type()) {
  case Reject::UsernameInUse:
    return QStringLiteral("the name is in use on the server: ") + reason;
  case Reject::WrongServerPW:
    return QStringLiteral("the server did not accept the password: ") + reason;
  case Reject::InvalidUsername:
    return QStringLiteral("the server does not take the name: ") + reason;
  default:
    return QStringLiteral("the server refused the sign-on: ") + reason;
  }
}

} // namespace

// --- what the server says ---

void MumbleRoom::Received(std::uint16_t type, const QByteArray& payload)
{
  m_lastHeard = m_loop.Now();
  switch (static_cast<MessageType>(type)) {
  case MessageType::ServerSync:
    Synced(payload);
    break;
  case MessageType::ChannelState:
    ChannelChanged(payload);
    break;
  case MessageType::ChannelRemove:
    ChannelRemoved(payload);
    break;
  case MessageType::UserState:
    UserChanged(payload);
    break;
  case MessageType::UserRemove:
    UserRemoved(payload);
    break;
  case MessageType::TextMessage:
    TextReceived(payload);
    break;
  case MessageType::PermissionDenied:
    Denied(payload);
    break;
  case MessageType::ServerConfig:
    Configured(payload);
    break;
  case MessageType::Reject: {
    Reject reject;
    if (Parse(reject, payload))
      m_serverError = RejectText(reject);
    break;
  }
  default:
    break; // the voice of others, pings answered, codec versions: nothing the room shows
  }
}

void MumbleRoom::Synced(const QByteArray& payload)
{
  ServerSync sync;
  if (m_state != State::Syncing || !Parse(sync, payload) || !sync.has_session())
    return;
  m_state = State::In;
  m_session = sync.session();
  m_haveSession = true;
  if (sync.has_max_bandwidth())
    m_bandwidth = static_cast<int>(sync.max_bandwidth());
  m_retry.Reset();
  if (!m_signedOn) {
    m_signedOn = true;
    if (onSignedOn)
      onSignedOn(m_name);
  }
  if (m_state == State::In)
    GoToTarget();
}

void MumbleRoom::ChannelChanged(const QByteArray& payload)
{
  ChannelState state;
  if (!Parse(state, payload) || !state.has_channel_id())
    return;
  Channel& channel = m_channels[state.channel_id()];
  if (state.has_name())
    channel.name = FromUtf8(state.name());
  if (state.has_parent())
    channel.parent = state.parent();
  if (state.has_temporary())
    channel.temporary = state.temporary();
  // A channel that was missing may be the one to stand in.
  if (m_state == State::In && !m_in && !m_moveAsked && Find(m_target))
    GoToTarget();
}

void MumbleRoom::ChannelRemoved(const QByteArray& payload)
{
  ChannelRemove remove;
  if (Parse(remove, payload))
    m_channels.erase(remove.channel_id());
}

void MumbleRoom::UserChanged(const QByteArray& payload)
{
  UserState state;
  if (!Parse(state, payload) || !state.has_session())
    return;
  User& user = m_users[state.session()];
  if (state.has_name())
    user.name = FromUtf8(state.name());
  const bool moved = state.has_channel_id() && state.channel_id() != user.channel;
  if (state.has_channel_id())
    user.channel = state.channel_id();
  if (m_state != State::In || !m_haveSession) {
    return;
  }
  if (state.session() != m_session) {
    if (m_in && (moved || state.has_name()))
      ShowMembers();
    return;
  }
  if (!state.has_channel_id())
    return;
  const auto target = Find(m_target);
  if (target && user.channel == *target) {
    Arrived();
    return;
  }
  if (m_moveAsked && !m_in)
    return; // on the way (a channel made for us moves us in after this)
  if (m_in || (state.has_actor() && state.actor() != m_session)) {
    const auto actor = m_users.find(state.actor());
    const QString by = state.has_actor() && actor != m_users.end() && state.actor() != m_session
                           ? QStringLiteral(" by ") + actor->second.name
                           : QString();
    LeftTarget(QStringLiteral("moved to the channel %1%2").arg(PathOf(user.channel).join(u'/'), by));
  }
}

void MumbleRoom::UserRemoved(const QByteArray& payload)
{
  UserRemove remove;
  if (!Parse(remove, payload))
    return;
  if (m_haveSession && remove.session() == m_session) {
    const auto actor = m_users.find(remove.actor());
    const QString by =
        remove.has_actor() && actor != m_users.end() ? QStringLiteral(" by ") + actor->second.name : QString();
    const QString reason = remove.reason().empty() ? QString() : QStringLiteral(": ") + FromUtf8(remove.reason());
    m_serverError =
        (remove.ban() ? QStringLiteral("banned from the server") : QStringLiteral("kicked from the server")) + by +
        reason;
    return; // the server closes the connection next
  }
  const auto user = m_users.find(remove.session());
  if (user == m_users.end())
    return;
  const bool here = m_in && user->second.channel == m_current;
  m_users.erase(user);
  if (here)
    ShowMembers();
}

void MumbleRoom::TextReceived(const QByteArray& payload)
{
  TextMessage message;
  if (!m_in || !Parse(message, payload) || !message.has_actor() || message.actor() == m_session)
    return;
  // Only what is said in the channel is a line of the room; a private message or a tree's is not.
  if (std::find(message.channel_id().begin(), message.channel_id().end(), m_current) == message.channel_id().end())
    return;
  const auto sender = m_users.find(message.actor());
  // Only tunzel's own lines are shown under its name (it shows them itself as it says them): another
  // session that bears the name, which no honest server lets in, is not taken for the owner.
  if (sender == m_users.end() || sender->second.name.isEmpty() || sender->second.name == m_name)
    return;
  const QString text = TextOfHtml(FromUtf8(message.message()));
  if (onLine && !text.isEmpty())
    onLine(sender->second.name, text);
}

void MumbleRoom::Denied(const QByteArray& payload)
{
  PermissionDenied denied;
  if (!Parse(denied, payload))
    return;
  QString reason = FromUtf8(denied.reason());
  if (reason.isEmpty()) {
    switch (denied.type()) {
    case PermissionDenied::ChannelFull:
      reason = QStringLiteral("the channel is full");
      break;
    case PermissionDenied::ChannelName:
      reason = QStringLiteral("the server does not take that channel name");
      break;
    case PermissionDenied::TextTooLong:
      reason = QStringLiteral("the message is too long for the server");
      break;
    case PermissionDenied::TemporaryChannel:
      reason = QStringLiteral("not allowed in a temporary channel");
      break;
    case PermissionDenied::NestingLimit:
      reason = QStringLiteral("the channels are nested too deep");
      break;
    case PermissionDenied::Permission:
      reason = PermissionText(denied.permission());
      break;
    default:
      reason = QStringLiteral("permission denied");
      break;
    }
  }
  if (!m_moveAsked) {
    Tell(QStringLiteral("the server refused: ") + reason);
    return;
  }
  m_moveAsked = false;
  const QString channel = m_target.join(u'/');
  if (!m_entering.isEmpty()) {
    // A room asked for by the client: refused with the notice, and the room stays where it was.
    const QString room = std::exchange(m_entering, QString());
    m_target = m_previousTarget;
    m_targetTemporary = m_previousTemporary;
    Tell(QStringLiteral("cannot enter %1: %2").arg(room, reason));
    if (onRefused)
      onRefused(room, true);
    return;
  }
  LeftTarget(QStringLiteral("cannot enter the channel %1: %2").arg(channel, reason));
}

void MumbleRoom::Configured(const QByteArray& payload)
{
  ServerConfig config;
  if (!Parse(config, payload))
    return;
  if (config.has_message_length() && config.message_length() > 0)
    m_messageLength = static_cast<int>(config.message_length());
  if (config.has_max_bandwidth() && config.max_bandwidth() > 0) {
    m_bandwidth = static_cast<int>(config.max_bandwidth());
    if (m_in)
      VoiceAllowed();
  }
}

} // namespace mumble

#pragma once

#include "interfaces/EventLoop.h"
#include "platform/aolclient/RoomBackend.h"
#include "platform/mumble/MumbleConnection.h"
#include "platform/mumble/MumblePacer.h"
#include "platform/mumble/MumbleSettings.h"
#include "platform/pacing/Backoff.h"

#include <QSet>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mumble {

/**
 * The chat client's room as one channel of a Mumble server.
 *
 * Signing on connects over TLS (MumbleConnection: the client certificate, the server's certificate
 * verified or pinned), says the version and authenticates with the screen name and the server
 * password; once the server has sent its channels and users (ServerSync) the client is signed on, and
 * the room moves into the channel of `MumbleSettings::room` (a name or a path from the root). The room
 * shows that channel's text messages as lines, their HTML read down to its text, under the sender's
 * name, and its users as the members; tunzel's own lines go to the channel as text messages (the HTML
 * as it is, cut to the server's longest message), paced to the server's limit (MumblePacer) so
 * that the server drops none.
 *
 * Never stuck: a connection that ends (the server gone, a kick, a ban, a refusal at sign-on, a
 * certificate refused) is made again after 1 s, doubling up to a minute; being put into another
 * channel, a channel that does not exist or refuses entry, is answered by going back after the same
 * backoff. Each problem is told once, with the server's reason, on standard error and through
 * onStatus, never in the room. The client stays signed on meanwhile: the owner's lines are shown at
 * once and kept, and go out in order once the room stands in its channel again.
 *
 * `.pr` (Enter) goes to a channel of that name below the current one, made as a temporary channel
 * when there is none; a refusal comes back through onRefused with the notice and its reason through
 * onStatus.
 */
class MumbleRoom final : public aolclient::RoomBackend {
public:
  /** A problem with the connection as told once on standard error. */
  std::function<void(const QString& problem)> onReport;
  /**
   * The room now stands in its channel (true) or does not (false); with the voice's bit rate within the
   * server's limit, in bits a second. For the voice, which goes out only while the room stands in its channel.
   */
  std::function<void(bool in, int bitsPerSecond)> onVoiceAllowed;

  MumbleRoom(platform::EventLoop& loop, MumbleSettings settings);
  ~MumbleRoom() override;

  void SignOn(const QString& name) override;
  void SignOff() override;
  void Enter(const QString& room) override;
  void Say(const QString& text) override;

  /** Sends one voice packet through the connection's tunnel; dropped while out of the channel or the connection lags.
   */
  void SendVoice(const QByteArray& packet);

  /** What `.listen` gives without a stream: "mumble://HOST:PORT/CHANNEL" of the channel to stand in. */
  QString ListenUrl() const { return mumble::ListenUrl(m_settings, m_settings.room); }
  /** The voice's bit rate that the server's bandwidth limit leaves, in bits a second. */
  int VoiceBitrate() const;

private:
  enum class State { Off, Waiting, Connecting, Syncing, In };

  struct Channel {
    QString name;
    std::uint32_t parent = 0;
    bool temporary = false;
  };
  struct User {
    QString name;
    std::uint32_t channel = 0;
  };

  // The connection.
  void Connect();
  void Connected();
  void Lost(const QString& reason);
  void Stop();
  void Tick();
  void Report(const QString& what);
  void Tell(const QString& text);
  void Note(const QString& text);
  /** "mumble HOST:PORT", the part of the program that speaks on standard error. */
  std::string Part() const;

  // What the server says.
  void Received(std::uint16_t type, const QByteArray& payload);
  void Synced(const QByteArray& payload);
  void ChannelChanged(const QByteArray& payload);
  void ChannelRemoved(const QByteArray& payload);
  void UserChanged(const QByteArray& payload);
  void UserRemoved(const QByteArray& payload);
  void TextReceived(const QByteArray& payload);
  void Denied(const QByteArray& payload);
  void Configured(const QByteArray& payload);

  // Channels.
  /** Moves towards the channel to stand in (or makes it, for a temporary one); tells why not. */
  void GoToTarget();
  void GoLater();
  void Arrived();
  void LeftTarget(const QString& why);
  std::optional<std::uint32_t> Find(const QStringList& path) const;
  std::optional<std::uint32_t> ChildNamed(std::uint32_t parent, const QString& name) const;
  QStringList PathOf(std::uint32_t channel) const;
  QString ChannelName(std::uint32_t channel) const;
  void ShowMembers();
  void VoiceAllowed();

  // Sending.
  void SendText(const QByteArray& utf8);
  void MoveTo(std::uint32_t channel);

  platform::EventLoop& m_loop;
  const MumbleSettings m_settings;
  QString m_name;
  std::unique_ptr<MumbleConnection> m_connection;
  /** The owner's lines as UTF-8, held while out of the channel, and the moves asked for, paced. */
  MumblePacer m_queue;

  State m_state = State::Off;
  bool m_signedOn = false;
  std::map<std::uint32_t, Channel> m_channels;
  std::map<std::uint32_t, User> m_users;
  std::uint32_t m_session = 0;
  bool m_haveSession = false;

  /** The channel to stand in, as a path; made as a temporary channel below its parent when missing. */
  QStringList m_target;
  bool m_targetTemporary = false;
  /** A room the client asked to enter (.pr) whose answer is still to come. */
  QString m_entering;
  QStringList m_previousTarget;
  bool m_previousTemporary = false;
  /** The path of the channel the client's room window shows. */
  QString m_shown;
  /** Standing in the target channel, and its id. */
  bool m_in = false;
  std::uint32_t m_current = 0;
  /** A move or a channel asked for, not yet answered. */
  bool m_moveAsked = false;
  qint64 m_linesDropped = 0;
  bool m_leaving = false;

  int m_messageLength = 5000;
  int m_bandwidth = 0; // the server's limit in bits a second; 0 until it says
  double m_attemptStarted = 0.0;
  double m_lastHeard = 0.0;
  double m_lastPing = 0.0;
  /** The waits before connecting again, and before going back into the channel. */
  pacing::Backoff m_retry;
  pacing::Backoff m_going;
  int m_retryGeneration = 0;
  int m_goGeneration = 0;
  int m_timer = 0;
  QString m_serverError; // what the server said before it closed the connection
  QSet<QString> m_reported;
  QSet<QString> m_noted;
  QString m_told;
  platform::Posts m_posts;
};

/** The chat client's room on the Mumble server of `settings`. */
std::unique_ptr<MumbleRoom> MakeMumbleRoom(platform::EventLoop& loop, const MumbleSettings& settings);

} // namespace mumble

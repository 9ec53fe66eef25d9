#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace google::protobuf {
class MessageLite;
}

namespace mumble {

/** The frame types of the control connection that the room sends or reads. */
enum class MessageType : std::uint16_t {
  Version = 0,
  UdpTunnel = 1,
  Authenticate = 2,
  Ping = 3,
  Reject = 4,
  ServerSync = 5,
  ChannelRemove = 6,
  ChannelState = 7,
  UserRemove = 8,
  UserState = 9,
  TextMessage = 11,
  PermissionDenied = 12,
  CodecVersion = 21,
  ServerConfig = 24,
};

/** The longest payload a frame may carry; the server's own limit is far below it. */
inline constexpr std::uint32_t kFramePayloadLimit = 8U * 1024U * 1024U;

/** `payload` behind its frame: the type and the length, both big-endian. */
QByteArray Frame(MessageType type, const QByteArray& payload);
/** `message` serialised behind its frame. */
QByteArray Frame(MessageType type, const google::protobuf::MessageLite& message);

/**
 * Cuts the bytes of the connection into frames, however the network splits them. A frame that claims
 * more than kFramePayloadLimit breaks the stream: nothing more is read from it.
 */
class FrameReader {
public:
  struct Frame {
    std::uint16_t type = 0;
    QByteArray payload;
  };

  void Append(const QByteArray& bytes);
  /** The next whole frame, or nothing while it has not all come (or the stream is broken). */
  std::optional<Frame> Next();
  bool Broken() const { return m_broken; }
  void Clear();

private:
  QByteArray m_buffer;
  qsizetype m_start = 0;
  bool m_broken = false;
};

/**
 * A voice packet of the legacy format with Opus audio, as the control connection's tunnel carries it:
 * the header byte (codec 4 in its top three bits, target 0: the channel), the sequence number and the
 * Opus data's length as the protocol's variable-length integers, the length's bit 0x2000 set on the
 * last packet of a transmission, then the data.
 */
QByteArray OpusVoicePacket(std::uint64_t sequence, const QByteArray& opus, bool last);

/** A voice packet read back (tests, and the server's voice of others, which the room ignores). */
struct VoicePacket {
  int codec = 0;
  int target = 0;
  std::uint64_t session = 0; // present only in what the server sends
  std::uint64_t sequence = 0;
  QByteArray opus;
  bool last = false;
};
/** Reads an Opus voice packet; `fromServer`: the sender's session follows the header. Nothing when malformed. */
std::optional<VoicePacket> ReadOpusVoicePacket(const QByteArray& packet, bool fromServer);

/** Appends `value` as the protocol's variable-length integer. */
void AppendVarint(QByteArray& out, std::uint64_t value);
/** Reads a variable-length integer at `at`, moving past it; nothing when the bytes end first. */
std::optional<std::uint64_t> ReadVarint(const QByteArray& in, qsizetype& at);

} // namespace mumble

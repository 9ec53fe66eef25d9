/*
 * Turns messages into the byte frames of the control connection, cuts received bytes back into
 * frames, and builds and reads the voice packets. Received bytes go in through FrameReader::Append
 * and come out of Next, which can be called until it gives nothing; the reader keeps its place in
 * one buffer between calls. Voice packets rest on AppendVarint and ReadVarint, whose length forms
 * have to match.
 */
#include "platform/mumble/MumbleFrames.h"

#include <google/protobuf/message_lite.h>

#include <string>

namespace mumble {

namespace {

// Two bytes of type and four of length come before the payload.
constexpr qsizetype kHeaderBytes = 6;
constexpr int kOpusCodec = 4;
constexpr std::uint64_t kLastFrameBit = 0x2000;
constexpr std::uint64_t kOpusLengthMask = 0x1FFF;

} // namespace

// Type 3 with a payload of 5 bytes becomes 00 03 00 00 00 05 and then the payload.
QByteArray Frame(MessageType type, const QByteArray& payload)
{
  const auto kind = static_cast<std::uint16_t>(type);
  const auto length = static_cast<std::uint32_t>(payload.size());
  QByteArray frame;
  frame.reserve(kHeaderBytes + payload.size());
  frame.append(static_cast<char>(kind >> 8)).append(static_cast<char>(kind & 0xFF));
  for (int shift = 24; shift >= 0; shift -= 8)
    frame.append(static_cast<char>((length >> shift) & 0xFF));
  frame.append(payload);
  return frame;
}

QByteArray Frame(MessageType type, const google::protobuf::MessageLite& message)
{
  std::string bytes;
  message.SerializeToString(&bytes);
  return Frame(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void FrameReader::Append(const QByteArray& bytes)
{
  if (m_broken)
    return;
  // Only a buffer read to its end is emptied here; an unfinished frame has to stay in front of the
  // new bytes.
  if (m_start > 0 && m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  }
  m_buffer.append(bytes);
}

std::optional<FrameReader::Frame> FrameReader::Next()
{
  if (m_broken || m_buffer.size() - m_start < kHeaderBytes)
    return std::nullopt;
  const auto* header = reinterpret_cast<const unsigned char*>(m_buffer.constData() + m_start);
  const auto type = static_cast<std::uint16_t>((header[0] << 8) | header[1]);
  // Each byte is widened before its shift, since a byte of 0x80 or more moved up by 24 would not
  // fit a signed int.
  const std::uint32_t length = (std::uint32_t{header[2]} << 24) | (std::uint32_t{header[3]} << 16) |
                               (std::uint32_t{header[4]} << 8) | std::uint32_t{header[5]};
  // Checked before waiting for the payload, or a false length would let the buffer grow towards 4
  // GiB. Once broken, Append and Next do nothing until Clear.
  if (length > kFramePayloadLimit) {
    m_broken = true;
    return std::nullopt;
  }
  // m_start has not moved yet, so the next call reads the same header again with more bytes behind
  // it.
  if (m_buffer.size() - m_start - kHeaderBytes < static_cast<qsizetype>(length))
    return std::nullopt;
  Frame frame{type, m_buffer.mid(m_start + kHeaderBytes, static_cast<qsizetype>(length))};
  m_start += kHeaderBytes + static_cast<qsizetype>(length);
  // What was read is dropped once it is most of the buffer, so that the buffer stays small.
  if (m_start > qsizetype{64} * 1024 && m_start * 2 > m_buffer.size()) {
    // At least half the buffer goes at a time, so fewer bytes are moved than dropped.
    m_buffer.remove(0, m_start);
    m_start = 0;
  }
  return frame;
}

void FrameReader::Clear()
{
  m_buffer.clear();
  m_start = 0;
  m_broken = false;
}

// The leading bits of the first byte tell how many bytes follow, and the shortest form that fits
// is used. 300 is 0x12C and becomes 0x81 0x2C; from 2^28 on, a marker byte stands before four or
// eight whole bytes.
void AppendVarint(QByteArray& out, std::uint64_t value)
{
  const auto byte = [&out](std::uint64_t b) { out.append(static_cast<char>(b & 0xFF)); };
  if (value < 0x80) {
    byte(value);
  } else if (value < 0x4000) {
    byte((value >> 8) | 0x80);
    byte(value);
  } else if (value < 0x200000) {
    byte((value >> 16) | 0xC0);
    byte(value >> 8);
    byte(value);
  } else if (value < 0x10000000) {
    byte((value >> 24) | 0xE0);
    byte(value >> 16);
    byte(value >> 8);
    byte(value);
  } else if (value < 0x100000000ULL) {
    byte(0xF0);
    for (int shift = 24; shift >= 0; shift -= 8)
      byte(value >> shift);
  } else {
    byte(0xF4);
    for (int shift = 56; shift >= 0; shift -= 8)
      byte(value >> shift);
  }
}

// On failure `at` may already have moved past the bytes that were there, so the caller has to give
// up the packet.
std::optional<std::uint64_t> ReadVarint(const QByteArray& in, qsizetype& at)
{
  const auto next = [&in, &at]() -> std::optional<std::uint64_t> {
    if (at >= in.size())
      return std::nullopt;
    return static_cast<unsigned char>(in[at++]);
  };
  // Puts `count` further bytes below the bits taken from the first one: 0x81 0x2C starts with 1
  // and gives 1 * 256 + 44 = 300.
  const auto more = [&next](std::uint64_t start, int count) -> std::optional<std::uint64_t> {
    std::uint64_t value = start;
    for (int i = 0; i < count; ++i) {
      const auto b = next();
      if (!b)
        return std::nullopt;
      value = (value << 8) | *b;
    }
    return value;
  };
  const auto first = next();
  if (!first)
    return std::nullopt;
  const std::uint64_t b = *first;
  if ((b & 0x80) == 0)
    return b;
  if ((b & 0xC0) == 0x80)
    return more(b & 0x3F, 1);
  if ((b & 0xE0) == 0xC0)
    return more(b & 0x1F, 2);
  if ((b & 0xF0) == 0xE0)
    return more(b & 0x0F, 3);
  // The low two bits are not looked at, so 0xF0 to 0xF3 all announce four bytes.
  if ((b & 0xFC) == 0xF0)
    return more(0, 4);
  if ((b & 0xFC) == 0xF4)
    return more(0, 8);
  // The negative forms are no sequence or length.
  return std::nullopt;
}

QByteArray OpusVoicePacket(std::uint64_t sequence, const QByteArray& opus, bool last)
{
  QByteArray packet;
  // Room for the header byte, a sequence of at most nine bytes and a length of two.
  packet.reserve(opus.size() + 12);
  packet.append(static_cast<char>(kOpusCodec << 5));
  AppendVarint(packet, sequence);
  // The length has 13 bits, with the last-packet mark just above them: 100 bytes ending a
  // transmission give 0x2064, written as 0xA0 0x64.
  AppendVarint(packet, (static_cast<std::uint64_t>(opus.size()) & kOpusLengthMask) | (last ? kLastFrameBit : 0));
  packet.append(opus);
  return packet;
}

std::optional<VoicePacket> ReadOpusVoicePacket(const QByteArray& packet, bool fromServer)
{
  if (packet.isEmpty())
    return std::nullopt;
  VoicePacket voice;
  const auto header = static_cast<unsigned char>(packet[0]);
  voice.codec = header >> 5;
  voice.target = header & 0x1F;
  if (voice.codec != kOpusCodec)
    return std::nullopt;
  qsizetype at = 1;
  if (fromServer) {
    const auto session = ReadVarint(packet, at);
    if (!session)
      return std::nullopt;
    voice.session = *session;
  }
  const auto sequence = ReadVarint(packet, at);
  const auto length = ReadVarint(packet, at);
  if (!sequence || !length)
    return std::nullopt;
  voice.sequence = *sequence;
  voice.last = (*length & kLastFrameBit) != 0;
  // The mark is masked off first, or the last packet would seem 8192 bytes longer than it is.
  const auto bytes = static_cast<qsizetype>(*length & kOpusLengthMask);
  // Too few bytes make the packet malformed; bytes beyond the claimed length are ignored.
  if (packet.size() - at < bytes)
    return std::nullopt;
  voice.opus = packet.mid(at, bytes);
  return voice;
}

} // namespace mumble

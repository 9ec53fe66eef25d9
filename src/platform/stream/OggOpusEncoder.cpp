/*
 * Turns interleaved float frames into Opus packets and wraps those in Ogg pages appended to the
 * caller's buffer. Encode drives it all: frames gather in m_pending, and each whole frame of 960
 * samples a channel goes through libopus, then Packet and Pages. Retitle only leaves a note, which
 * the loop in Encode acts on at its next packet with End, a reset of the encoder and Begin.
 * m_begun tells whether m_ogg is set up and so has to be cleared.
 */
#include "platform/stream/OggOpusEncoder.h"

#include <opus/opus.h>

#include <climits>

namespace stream {

namespace {

/** Room for one packet: libopus's recommended bound. */
constexpr int kMaxPacketBytes = 4000;

// Shifts rather than copies, so the host's byte order does not matter: 48000 (0xBB80) in 4 bytes
// goes out as 80 BB 00 00.
void PutLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFFU));
}

// The length in bytes goes first, with no terminator after the text: "TITLE=Abc" is preceded by 09
// 00 00 00.
void PutText(std::vector<unsigned char>& out, const std::string& text)
{
  PutLittleEndian(out, static_cast<std::uint32_t>(text.size()), 4);
  out.insert(out.end(), text.begin(), text.end());
}

void PutPage(std::vector<unsigned char>& out, const ogg_page& page)
{
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::unique_ptr<OggOpusEncoder> OggOpusEncoder::Make(int kbps, const std::string& title, std::uint32_t serial,
                                                     std::string& error)
{
  int code = OPUS_OK;
  OpusEncoder* opus = opus_encoder_create(kRate, kChannels, OPUS_APPLICATION_AUDIO, &code);
  if (opus == nullptr || code != OPUS_OK) {
    error = std::string("opus_encoder_create: ") + opus_strerror(code);
    return nullptr;
  }
  // Owns opus from here on, so the failure return below destroys it too.
  std::unique_ptr<OggOpusEncoder> encoder(new OggOpusEncoder(opus));
  opus_int32 lookahead = 0;
  // The range is checked first, so that kbps * 1000 cannot overflow. A look-ahead longer than a
  // frame is refused because Encode steps back by it after a single frame, and `used` must not
  // fall below zero.
  if (kbps <= 0 || kbps > INT_MAX / 1000 ||
      opus_encoder_ctl(opus, OPUS_SET_BITRATE(static_cast<opus_int32>(kbps) * 1000)) != OPUS_OK ||
      opus_encoder_ctl(opus, OPUS_SET_VBR(0)) != OPUS_OK ||
      opus_encoder_ctl(opus, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)) != OPUS_OK ||
      opus_encoder_ctl(opus, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK || lookahead < 0 || lookahead > kFrameSamples) {
    error = "opus_encoder_ctl: libopus refuses " + std::to_string(kbps) + " kbit/s";
    return nullptr;
  }
  encoder->m_preSkip = lookahead;
  encoder->m_title = title;
  encoder->m_serial = serial;
  return encoder;
}

OggOpusEncoder::OggOpusEncoder(OpusEncoder* opus) : m_opus(opus) {}

OggOpusEncoder::~OggOpusEncoder()
{
  if (m_begun)
    ogg_stream_clear(&m_ogg);
  opus_encoder_destroy(m_opus);
}

// 19 bytes in all; a pre-skip of 312 goes out as 38 01.
std::vector<unsigned char> OggOpusEncoder::HeadPacket(int preSkip)
{
  std::vector<unsigned char> head{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, kChannels};
  PutLittleEndian(head, static_cast<std::uint32_t>(preSkip), 2);
  PutLittleEndian(head, kRate, 4);
  PutLittleEndian(head, 0, 2); // output gain
  head.push_back(0);           // channel mapping family 0: mono or stereo, no table
  return head;
}

std::vector<unsigned char> OggOpusEncoder::TagsPacket(const std::string& title)
{
  std::vector<unsigned char> tags{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
  PutText(tags, opus_get_version_string());
  // This count must match the number of comments that follow.
  PutLittleEndian(tags, title.empty() ? 0 : 1, 4);
  if (!title.empty())
    PutText(tags, "TITLE=" + title);
  return tags;
}

void OggOpusEncoder::Retitle(const std::string& title)
{
  if (!m_begun) {
    m_title = title;
    return;
  }
  // The title the stream has already (a song that starts again, say) needs no new stream.
  m_retitle = title != m_title;
  // Read only while m_retitle holds; of several titles set between two packets, the last wins.
  m_nextTitle = title;
}

void OggOpusEncoder::Begin(std::vector<unsigned char>& out)
{
  ogg_stream_init(&m_ogg, static_cast<int>(m_serial));
  m_begun = true;
  m_packetNo = 0;
  m_granule = 0;
  // The two headers each alone on its page, the first the stream's beginning, with granule 0.
  for (const std::vector<unsigned char>& header : {HeadPacket(m_preSkip), TagsPacket(m_title)}) {
    ogg_packet packet{};
    // libogg's field is not const, but ogg_stream_packetin copies the bytes, so the header may go
    // after it.
    packet.packet = const_cast<unsigned char*>(header.data());
    packet.bytes = static_cast<long>(header.size());
    packet.b_o_s = m_packetNo == 0 ? 1 : 0;
    packet.granulepos = 0;
    packet.packetno = m_packetNo++;
    ogg_stream_packetin(&m_ogg, &packet);
    Pages(out, true);
  }
}

void OggOpusEncoder::End(std::vector<unsigned char>& out)
{
  // Before the clear, which would discard pages still held.
  Pages(out, true);
  ogg_stream_clear(&m_ogg);
  m_begun = false;
  ++m_serial;
}

void OggOpusEncoder::Packet(const unsigned char* data, long bytes, bool last, std::vector<unsigned char>& out)
{
  // Added first, as the position is that of the packet's end: 960 for a stream's first packet,
  // 1920 for its second.
  m_granule += kFrameSamples;
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(data);
  packet.bytes = bytes;
  packet.e_o_s = last ? 1 : 0;
  packet.granulepos = m_granule;
  packet.packetno = m_packetNo++;
  ogg_stream_packetin(&m_ogg, &packet);
  Pages(out, false);
}

void OggOpusEncoder::Pages(std::vector<unsigned char>& out, bool flush)
{
  ogg_page page;
  while ((flush ? ogg_stream_flush(&m_ogg, &page) : ogg_stream_pageout(&m_ogg, &page)) != 0)
    PutPage(out, page);
}

bool OggOpusEncoder::Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out)
{
  m_pending.insert(m_pending.end(), frames, frames + count * kChannels);
  if (!m_begun)
    Begin(out);
  constexpr std::size_t kFrameValues = std::size_t{kFrameSamples} * kChannels;
  std::size_t used = 0;
  bool good = true;
  while (m_pending.size() - used >= kFrameValues) {
    const bool last = m_retitle;
    m_packet.resize(kMaxPacketBytes);
    const opus_int32 bytes =
        opus_encode_float(m_opus, m_pending.data() + used, kFrameSamples, m_packet.data(), kMaxPacketBytes);
    // The failed frame is not added to `used`, so it stays in m_pending, while packets made before
    // it still go out below.
    if (bytes < 0) {
      m_error = std::string("opus_encode_float: ") + opus_strerror(bytes);
      good = false;
      break;
    }
    used += kFrameValues;
    Packet(m_packet.data(), bytes, last, out);
    if (last) {
      End(out);
      // The look-ahead's worth at the end of the frame just encoded never comes out of the ended
      // stream's decoder: the next stream's encoder starts afresh on it.
      used -= static_cast<std::size_t>(m_preSkip) * kChannels;
      // With a look-ahead of 312, `used` has just gone from 1920 back to 1296, so those 312
      // samples a channel are encoded again, now without the ended stream's state.
      opus_encoder_ctl(m_opus, OPUS_RESET_STATE);
      m_title = m_nextTitle;
      m_retitle = false;
      Begin(out);
    }
  }
  // Erased once, after the loop, as `used` indexes into m_pending until then.
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
  Pages(out, true);
  return good;
}

} // namespace stream

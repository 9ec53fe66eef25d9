#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OpusEncoder;

namespace stream {

/**
 * Ogg Opus for a stream: stereo at 48 kHz, libopus in its music mode (OPUS_APPLICATION_AUDIO) at a
 * constant bit rate, 20 ms a packet, each call's packets on pages of their own so that nothing
 * waits for a page to fill.
 *
 * Each logical stream starts with its OpusHead page (the encoder's look-ahead as the pre-skip) and
 * its OpusTags page (the title as the TITLE comment), as a listener who tunes in anywhere needs
 * them; the granule position of each page counts the 48 kHz samples of its stream up to its last
 * packet, pre-skip included. A new title ends the logical stream (its last page marked the end)
 * and starts the next, with a new serial number and its own headers, as players and Icecast read
 * titles from Ogg. The chain is seamless to the sample: the previous stream's decoder never gives
 * out the last look-ahead's worth of what its encoder was given, and the next stream's encoder
 * starts afresh on exactly those samples, so that what a listener decodes of the two, each trimmed
 * of its pre-skip, is what came in, in one piece.
 */
class OggOpusEncoder {
public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  /** Samples a packet (20 ms). */
  static constexpr int kFrameSamples = 960;

  /**
   * The encoder at `kbps` kbit/s, its first logical stream titled `title` and numbered `serial`
   * (the next ones `serial` + 1, + 2...). Nothing, with `error`, when libopus refuses.
   */
  static std::unique_ptr<OggOpusEncoder> Make(int kbps, const std::string& title, std::uint32_t serial,
                                              std::string& error);
  ~OggOpusEncoder();
  OggOpusEncoder(const OggOpusEncoder&) = delete;
  OggOpusEncoder& operator=(const OggOpusEncoder&) = delete;

  /**
   * Takes `count` interleaved stereo frames at 48 kHz and appends the pages of every whole 20 ms
   * among what it holds (the headers first, at the start of each logical stream); the rest waits
   * for the next call. False (with Error) when libopus fails.
   */
  bool Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out);
  /**
   * What follows is titled `title`: the next packet ends the logical stream, and the one after it
   * begins the next, with `title` in its comments. A title given before any page went out is the
   * first stream's; the title the stream has already changes nothing (and takes back a change
   * that has not happened yet).
   */
  void Retitle(const std::string& title);

  /** The encoder's look-ahead, which each logical stream's OpusHead gives as its pre-skip. */
  int PreSkip() const { return m_preSkip; }
  std::string Error() const { return m_error; }

  /** The OpusHead packet of a stereo 48 kHz stream with `preSkip`. */
  static std::vector<unsigned char> HeadPacket(int preSkip);
  /** The OpusTags packet: libopus's version as the vendor, and TITLE=`title` where it is not empty. */
  static std::vector<unsigned char> TagsPacket(const std::string& title);

private:
  explicit OggOpusEncoder(OpusEncoder* opus);

  /** Starts a logical stream: its serial number, OpusHead and OpusTags each on a page of its own. */
  void Begin(std::vector<unsigned char>& out);
  /** Ends the logical stream whose last packet went in marked as its end. */
  void End(std::vector<unsigned char>& out);
  void Packet(const unsigned char* data, long bytes, bool last, std::vector<unsigned char>& out);
  /** Appends every page the stream holds; all of them, a page not yet full too, with `flush`. */
  void Pages(std::vector<unsigned char>& out, bool flush);

  OpusEncoder* m_opus;
  ogg_stream_state m_ogg{};
  bool m_begun = false;
  std::uint32_t m_serial = 0;
  std::int64_t m_packetNo = 0;
  std::int64_t m_granule = 0;
  int m_preSkip = 0;
  std::string m_title;
  std::string m_nextTitle;
  bool m_retitle = false;
  std::vector<float> m_pending; // interleaved frames not encoded yet
  std::vector<unsigned char> m_packet;
  std::string m_error;
};

} // namespace stream

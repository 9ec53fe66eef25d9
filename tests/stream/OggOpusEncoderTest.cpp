// The Ogg Opus a stream sends, read back page by page as a listener's demuxer reads it: the pages'
// checksums (worked out here, not by libogg), the headers of each logical stream, the granule
// positions, the titles of a chain, and the sound decoded by libopus across the chain's seams.

#include "platform/stream/OggOpusEncoder.h"

#include <ogg/ogg.h>
#include <opus/opus.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using stream::OggOpusEncoder;

constexpr int kRate = OggOpusEncoder::kRate;
constexpr double kHz = 440.0;
constexpr double kAmplitude = 0.5;

/** Ogg's CRC-32: polynomial 0x04C11DB7, nothing reflected, starting from 0, over the page with its CRC field zeroed. */
std::uint32_t OggChecksum(std::vector<unsigned char> page)
{
  std::memset(page.data() + 22, 0, 4);
  std::uint32_t crc = 0;
  for (const unsigned char byte : page) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
  }
  return crc;
}

std::uint32_t LittleEndian(const unsigned char* at, int bytes)
{
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | at[i];
  return value;
}

/** One page as it came, and its packets. */
struct Page {
  std::vector<unsigned char> bytes;
  std::uint32_t serial = 0;
  std::int64_t granule = 0;
  bool bos = false;
  bool eos = false;
  std::vector<std::vector<unsigned char>> packets;
};

/** One logical stream of the chain. */
struct Logical {
  std::uint32_t serial = 0;
  std::vector<Page> pages;
};

/** Splits the bytes into pages by their headers alone (the checksum is judged by the test) and each page into packets.
 */
std::vector<Logical> ReadChain(const std::vector<unsigned char>& bytes)
{
  std::vector<Logical> chain;
  std::size_t at = 0;
  std::vector<unsigned char> partial;
  while (at + 27 <= bytes.size()) {
    EXPECT_EQ(std::memcmp(bytes.data() + at, "OggS", 4), 0) << "a page begins at " << at;
    const unsigned char* header = bytes.data() + at;
    const int segments = header[26];
    std::size_t body = 0;
    for (int i = 0; i < segments; ++i)
      body += header[27 + i];
    const std::size_t size = 27 + static_cast<std::size_t>(segments) + body;
    Page page;
    page.bytes.assign(header, header + size);
    page.bos = (header[5] & 2) != 0;
    page.eos = (header[5] & 4) != 0;
    page.granule = static_cast<std::int64_t>(LittleEndian(header + 6, 4)) |
                   (static_cast<std::int64_t>(LittleEndian(header + 10, 4)) << 32);
    page.serial = LittleEndian(header + 14, 4);
    EXPECT_EQ(LittleEndian(header + 22, 4), OggChecksum(page.bytes));
    EXPECT_EQ(header[5] & 1, partial.empty() ? 0 : 1) << "a packet goes on across pages only where it was cut";
    const unsigned char* data = header + 27 + segments;
    for (int i = 0; i < segments; ++i) {
      partial.insert(partial.end(), data, data + header[27 + i]);
      data += header[27 + i];
      if (header[27 + i] < 255) {
        page.packets.push_back(partial);
        partial.clear();
      }
    }
    if (page.bos)
      chain.push_back(Logical{page.serial, {}});
    EXPECT_FALSE(chain.empty()) << "the bytes begin with a stream's first page";
    if (chain.empty())
      return chain;
    EXPECT_EQ(page.serial, chain.back().serial) << "the streams of a chain follow one another";
    chain.back().pages.push_back(std::move(page));
    at += size;
  }
  EXPECT_EQ(at, bytes.size()) << "the bytes end with a whole page";
  return chain;
}

/** The TITLE comment of an OpusTags packet; "-" when it has none. */
std::string TitleOf(const std::vector<unsigned char>& tags)
{
  if (tags.size() < 16 || std::memcmp(tags.data(), "OpusTags", 8) != 0)
    return "not OpusTags";
  std::size_t at = 8;
  at += 4 + LittleEndian(tags.data() + at, 4);
  const std::uint32_t count = LittleEndian(tags.data() + at, 4);
  at += 4;
  for (std::uint32_t i = 0; i < count && at + 4 <= tags.size(); ++i) {
    const std::uint32_t length = LittleEndian(tags.data() + at, 4);
    const std::string comment(tags.begin() + static_cast<std::ptrdiff_t>(at + 4),
                              tags.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    if (comment.starts_with("TITLE="))
      return comment.substr(6);
    at += 4 + length;
  }
  return "-";
}

/** Feeds a 440 Hz tone in 100 ms blocks from frame `from` on, for `frames` frames. */
void FeedTone(OggOpusEncoder& encoder, std::int64_t& from, std::int64_t frames, std::vector<unsigned char>& out)
{
  constexpr std::int64_t kBlock = kRate / 10;
  std::vector<float> block;
  for (std::int64_t done = 0; done < frames; done += kBlock) {
    const std::int64_t take = std::min(kBlock, frames - done);
    block.resize(static_cast<std::size_t>(take) * 2);
    for (std::int64_t i = 0; i < take; ++i) {
      const auto sample = static_cast<float>(
          kAmplitude * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(from + i) / kRate));
      block[static_cast<std::size_t>(2 * i)] = sample;
      block[static_cast<std::size_t>(2 * i + 1)] = sample;
    }
    from += take;
    ASSERT_TRUE(encoder.Encode(block.data(), static_cast<std::size_t>(take), out)) << encoder.Error();
  }
}

// A stream titled three times is three logical streams in a row: each begins with its OpusHead
// and its OpusTags pages, counts its samples in its granule positions from its pre-skip on, and
// all but the last end with a page marked as their end; every page's checksum holds; decoded, each
// trimmed of its pre-skip, they give the tone back in one piece, exactly as long as what went in
// less the look-ahead the encoder still holds.
TEST(OggOpusEncoder, ATitledChainCarriesHeadersGranulesAndTheToneWhole)
{
  std::string error;
  const auto encoder = OggOpusEncoder::Make(128, "First", 1000, error);
  ASSERT_TRUE(encoder) << error;
  const int preSkip = encoder->PreSkip();
  EXPECT_GT(preSkip, 0);
  std::vector<unsigned char> out;
  std::int64_t fed = 0;
  FeedTone(*encoder, fed, kRate, out);
  encoder->Retitle("Caf\u00e9 \u2013 Second");
  FeedTone(*encoder, fed, kRate + 123, out);
  encoder->Retitle("Third");
  FeedTone(*encoder, fed, kRate / 2, out);

  const std::vector<Logical> chain = ReadChain(out);
  ASSERT_EQ(chain.size(), 3U);
  const std::array<const char*, 3> titles{"First", "Caf\u00e9 \u2013 Second", "Third"};
  std::vector<float> heard;
  for (std::size_t s = 0; s < chain.size(); ++s) {
    SCOPED_TRACE("logical stream " + std::to_string(s));
    const Logical& logical = chain[s];
    EXPECT_EQ(logical.serial, 1000U + s);
    ASSERT_GE(logical.pages.size(), 3U);
    // The headers, each alone on its page, granule 0.
    const Page& head = logical.pages[0];
    ASSERT_EQ(head.packets.size(), 1U);
    const std::vector<unsigned char>& opusHead = head.packets[0];
    ASSERT_EQ(opusHead.size(), 19U);
    EXPECT_EQ(std::memcmp(opusHead.data(), "OpusHead", 8), 0);
    EXPECT_EQ(opusHead[8], 1);                                    // version
    EXPECT_EQ(opusHead[9], 2);                                    // channels
    EXPECT_EQ(LittleEndian(&opusHead[10], 2), unsigned(preSkip)); // pre-skip
    EXPECT_EQ(LittleEndian(&opusHead[12], 4), 48000U);
    EXPECT_EQ(LittleEndian(&opusHead[16], 2), 0U); // gain
    EXPECT_EQ(opusHead[18], 0);                    // mapping family
    EXPECT_TRUE(head.bos);
    EXPECT_EQ(head.granule, 0);
    ASSERT_EQ(logical.pages[1].packets.size(), 1U);
    EXPECT_FALSE(logical.pages[1].bos);
    EXPECT_EQ(logical.pages[1].granule, 0);
    EXPECT_EQ(TitleOf(logical.pages[1].packets[0]), titles[s]);

    OpusDecoder* decoder = opus_decoder_create(kRate, 2, nullptr);
    ASSERT_NE(decoder, nullptr);
    std::int64_t samples = 0;
    std::vector<float> pcm(5760 * 2);
    std::vector<float> decoded;
    for (std::size_t p = 2; p < logical.pages.size(); ++p) {
      const Page& page = logical.pages[p];
      for (const std::vector<unsigned char>& packet : page.packets) {
        const int got =
            opus_decode_float(decoder, packet.data(), static_cast<opus_int32>(packet.size()), pcm.data(), 5760, 0);
        ASSERT_EQ(got, OggOpusEncoder::kFrameSamples);
        samples += got;
        for (int i = 0; i < got; ++i)
          decoded.push_back(pcm[static_cast<std::size_t>(2 * i)]);
      }
      // The samples of the stream up to the page's last packet, pre-skip included.
      EXPECT_EQ(page.granule, samples) << "page " << p;
      EXPECT_EQ(page.eos, s + 1 < chain.size() && p + 1 == logical.pages.size()) << "page " << p;
    }
    opus_decoder_destroy(decoder);
    ASSERT_GT(decoded.size(), static_cast<std::size_t>(preSkip));
    heard.insert(heard.end(), decoded.begin() + preSkip, decoded.end());
  }

  // All that went in but the look-ahead the encoder holds and what waits for a whole packet: each
  // seam gave its look-ahead to the next stream's encoder once more.
  const std::int64_t waiting = (fed + 2 * preSkip) % OggOpusEncoder::kFrameSamples;
  EXPECT_EQ(static_cast<std::int64_t>(heard.size()), fed - preSkip - waiting)
      << "fed " << fed << ", pre-skip " << preSkip;
  // The tone as it went in, sample for sample, across both seams (some 0.02 off at 128 kbit/s): a
  // stream shifted by the look-ahead at a seam is off by more than the amplitude there.
  double worst = 0.0;
  std::int64_t worstAt = 0;
  for (std::size_t i = static_cast<std::size_t>(kRate / 100); i < heard.size(); ++i) {
    const double expected = kAmplitude * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(i) / kRate);
    if (std::fabs(heard[i] - expected) > worst) {
      worst = std::fabs(heard[i] - expected);
      worstAt = static_cast<std::int64_t>(i);
    }
  }
  EXPECT_LT(worst, 0.06) << "at sample " << worstAt;
}

// A title given before anything went out is the first stream's own, with no chain.
TEST(OggOpusEncoder, ATitleBeforeTheFirstPageTitlesTheFirstStream)
{
  std::string error;
  const auto encoder = OggOpusEncoder::Make(64, "station", 7, error);
  ASSERT_TRUE(encoder) << error;
  encoder->Retitle("song");
  std::vector<unsigned char> out;
  std::int64_t fed = 0;
  FeedTone(*encoder, fed, kRate / 2, out);
  const std::vector<Logical> chain = ReadChain(out);
  ASSERT_EQ(chain.size(), 1U);
  ASSERT_GE(chain[0].pages.size(), 3U);
  EXPECT_EQ(TitleOf(chain[0].pages[1].packets[0]), "song");
}

// The title the stream has already, given again (a song played again), or a change taken back
// before the next packet, starts no new stream.
TEST(OggOpusEncoder, TheSameTitleAgainStartsNoNewStream)
{
  std::string error;
  const auto encoder = OggOpusEncoder::Make(128, "song", 9, error);
  ASSERT_TRUE(encoder) << error;
  std::vector<unsigned char> out;
  std::int64_t fed = 0;
  FeedTone(*encoder, fed, kRate / 5, out);
  encoder->Retitle("song");
  FeedTone(*encoder, fed, kRate / 5, out);
  encoder->Retitle("another");
  encoder->Retitle("song");
  FeedTone(*encoder, fed, kRate / 5, out);
  const std::vector<Logical> chain = ReadChain(out);
  ASSERT_EQ(chain.size(), 1U);
  EXPECT_FALSE(chain[0].pages.back().eos);
}

} // namespace

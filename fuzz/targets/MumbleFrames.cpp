// What a Mumble server sends, of any bytes, cut into pieces of any sizes: the frame reader gives the
// same frames however the bytes are cut, each no longer than the protocol allows, and stops at a frame
// that claims too much; a voice packet of any bytes reads back only within its own bytes; a member's
// HTML of any text reads down to text that holds no control character.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "platform/mumble/MumbleFrames.h"
#include "platform/mumble/MumbleText.h"

#include <vector>

namespace {

std::vector<mumble::FrameReader::Frame> ReadAll(const QByteArray& stream, const std::vector<qsizetype>& cuts,
                                                bool& broken)
{
  mumble::FrameReader reader;
  std::vector<mumble::FrameReader::Frame> frames;
  qsizetype at = 0;
  for (std::size_t i = 0; at < stream.size(); ++i) {
    const qsizetype piece = cuts.empty() ? stream.size() : std::max<qsizetype>(1, cuts[i % cuts.size()]);
    reader.Append(stream.mid(at, piece));
    at += piece;
    while (auto frame = reader.Next())
      frames.push_back(*frame);
  }
  broken = reader.Broken();
  return frames;
}

} // namespace

TUNZEL_FUZZ_TARGET(mumbleframes)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  std::vector<qsizetype> cuts;
  for (int i = 0, n = static_cast<int>(in.Below(8)); i < n; ++i)
    cuts.push_back(static_cast<qsizetype>(in.Below(64)));
  const QByteArray stream = in.Bytes(8192);

  bool wholeBroken = false;
  bool cutBroken = false;
  const auto whole = ReadAll(stream, {}, wholeBroken);
  const auto cut = ReadAll(stream, cuts, cutBroken);
  FUZZ_CHECK(whole.size() == cut.size() && wholeBroken == cutBroken, "the cuts changed the frames");
  qsizetype total = 0;
  for (std::size_t i = 0; i < whole.size() && i < cut.size(); ++i) {
    FUZZ_CHECK(whole[i].type == cut[i].type && whole[i].payload == cut[i].payload, "frame " + std::to_string(i));
    FUZZ_CHECK(static_cast<std::uint32_t>(whole[i].payload.size()) <= mumble::kFramePayloadLimit, "too long a frame");
    total += 6 + whole[i].payload.size();
  }
  FUZZ_CHECK(total <= stream.size(), "frames longer than the bytes");

  for (const bool fromServer : {true, false})
    if (const auto voice = mumble::ReadOpusVoicePacket(stream, fromServer)) {
      FUZZ_CHECK(voice->opus.size() < stream.size(), "voice data beyond the packet");
      FUZZ_CHECK(voice->codec == 4, "a packet of another codec read as Opus");
    }

  const QString html = in.Text(2048);
  const QString text = mumble::TextOfHtml(html);
  for (const QChar c : text)
    FUZZ_CHECK(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F),
               fuzz::Shown(html) + " read as " + fuzz::Shown(text));
  return 0;
}

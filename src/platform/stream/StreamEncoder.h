#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stream {

/** The codecs a stream can be sent in. */
enum class StreamCodec {
  /** MPEG-1 Layer III at 44.1 kHz, encoded with LAME; the title goes on requests of its own. */
  Mp3,
  /** Opus in Ogg at 48 kHz; the title goes in the stream, as the Vorbis comments of each logical stream. */
  Opus,
};

/** The codec's rate: what the rendered audio is resampled to before it is encoded. */
int CodecRate(StreamCodec codec);
/** The codec's name as the options and the messages say it: "mp3", "opus". */
const char* CodecName(StreamCodec codec);

/**
 * One stream's encoder, made for each connection: every call gives bytes that can go to the
 * server as they are, whole MP3 frames or whole Ogg pages.
 */
class StreamEncoder {
public:
  virtual ~StreamEncoder() = default;

  /**
   * Encodes `count` interleaved stereo frames (floats from -1 to 1) at the codec's rate and appends
   * the bytes that are ready to `out`. False (with Error) when the codec fails.
   */
  virtual bool Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out) = 0;
  /** Whether titles go in the stream itself (Retitle), rather than on requests of their own. */
  virtual bool TitlesInStream() const { return false; }
  /** Titles what follows; only where TitlesInStream. */
  virtual void Retitle(const std::string& /*title*/) {}
  virtual std::string Error() const = 0;
};

/**
 * The encoder of `codec` at `kbps` kbit/s, its stream titled `title` where titles go in the
 * stream; nothing, with `error` telling why, when the codec refuses the settings.
 */
std::unique_ptr<StreamEncoder> MakeStreamEncoder(StreamCodec codec, int kbps, const std::string& title,
                                                 std::string& error);

} // namespace stream

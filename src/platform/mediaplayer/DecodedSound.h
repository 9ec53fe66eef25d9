#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/** Where the decoder thread hands a copy of what it decodes, song by song (the loudness meter). */
class DecodedSound {
public:
  virtual ~DecodedSound() = default;

  /**
   * `frames` interleaved stereo frames of the song numbered `song` at `rate`, from its frame `start`;
   * `last`: they end the song. Called on the decoder thread with each block, before any mixing; the
   * frames are copied, and the call never waits for the receiver's work.
   */
  virtual void Decoded(std::uint32_t song, long rate, std::int64_t start, const float* samples, std::size_t frames,
                       bool last) = 0;
  /** Called on the decoder thread after each fill of the ring in which something was decoded. */
  virtual void Filled() = 0;
};

} // namespace platform

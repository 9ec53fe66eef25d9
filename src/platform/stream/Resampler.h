#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace stream {

/**
 * Brings interleaved stereo float frames of any rate to the stream's one rate. SDL's audio stream
 * does the conversion: SDL is already what plays the sound, its resampler is a windowed sinc that
 * is clean enough for a 128 kbit/s MP3, and it needs no further library. Frames already at the
 * target rate pass unchanged. When the rate changes between songs, what the converter still holds of
 * the old rate is flushed out first, so nothing of the end of a song is lost.
 */
class Resampler {
public:
  explicit Resampler(int targetRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /** Appends `frames` frames at `rate`, converted, to `out`. False (and nothing appended) when SDL fails. */
  bool Convert(const float* frames, std::size_t count, int rate, std::vector<float>& out);
  /** Appends what the converter still holds, and forgets the rate. */
  void Flush(std::vector<float>& out);

  /** SDL's message for the last failure. */
  static const char* LastError();

private:
  void Drain(std::vector<float>& out);

  struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const;
  };

  int m_target;
  int m_rate = 0;
  std::unique_ptr<SDL_AudioStream, StreamDeleter> m_stream;
};

} // namespace stream

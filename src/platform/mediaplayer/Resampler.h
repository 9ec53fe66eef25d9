#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

/**
 * Brings interleaved stereo float frames of any rate to one rate (the stream's, the voice's, the
 * device's for a song that follows one of another rate), exactly: the ratio
 * of the rates is kept as a fraction of whole numbers, so that an hour at 48 kHz gives an hour at
 * 44.1 kHz to the frame, and a tone keeps its pitch. Each frame out is a Kaiser-windowed sinc of the
 * frames around it (16 zero crossings each side, the band cut a little below the lower rate's
 * half), its taps worked out once per phase. Frames already at the target rate pass unchanged. When
 * the rate changes between songs, what the converter still holds of the old rate is flushed out
 * first, so nothing of the end of a song is lost.
 */
class Resampler {
public:
  explicit Resampler(int targetRate);

  /** Appends `count` frames at `rate`, converted, to `out`. False (and nothing appended) for a rate of 0 or less. */
  bool Convert(const float* frames, std::size_t count, int rate, std::vector<float>& out);
  /** Appends what the converter still holds (the end of what came, to its last frame), and forgets the rate. */
  void Flush(std::vector<float>& out);

private:
  void Start(int rate);
  /** Appends every frame out whose taps have all come; with `ending`, those up to the last frame in. */
  void Produce(std::vector<float>& out, bool ending);
  void Taps(std::int64_t phase, float* taps) const;

  int m_target;
  int m_rate = 0;
  // Frame n out stands at m_up / m_down frames in, per frame out: whole numbers, so nothing drifts.
  std::int64_t m_up = 1;
  std::int64_t m_down = 1;
  int m_half = 0;               // taps on each side
  double m_cutoff = 1;          // of the input's half rate
  std::vector<float> m_table;   // m_up phases × 2 m_half taps, when m_up is small enough
  std::vector<float> m_history; // interleaved frames in, from frame m_first on
  std::int64_t m_first = 0;
  std::int64_t m_in = 0;    // frames in so far, m_half frames of silence in front counted
  std::int64_t m_whole = 0; // where the next frame out stands: m_whole + m_phase / m_up
  std::int64_t m_phase = 0;
  std::int64_t m_real = 0; // frames in that came (not the silence in front)
};

} // namespace platform

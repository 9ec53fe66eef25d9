#pragma once

#include <cstddef>

namespace platform {

/**
 * Receives a copy of exactly what the player hands to the audio device: interleaved stereo 32-bit
 * float frames at `rate`, after volume, balance and mute, with silence while paused. The player calls
 * Rendered on the audio thread for every device buffer it fills, so an implementation must return at
 * once: copy into a bounded lock-free queue and drop what does not fit, never lock, allocate or wait.
 * While nothing plays the device may not run at all; a receiver that needs a steady signal makes its
 * own silence.
 */
class RenderedAudioSink {
public:
  RenderedAudioSink() = default;
  virtual ~RenderedAudioSink() = default;
  RenderedAudioSink(const RenderedAudioSink&) = delete;
  RenderedAudioSink& operator=(const RenderedAudioSink&) = delete;

  virtual void Rendered(const float* frames, std::size_t count, int rate) noexcept = 0;
};

} // namespace platform

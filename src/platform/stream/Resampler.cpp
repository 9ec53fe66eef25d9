/*
 * Brings frames of changing rates to one target rate, appending them to the caller's vector.
 * Convert keeps one SDL stream for as long as the source rate stays the same, and copies frames
 * that already have the target rate; Flush ends a stream and Drain collects what it has ready.
 */
#include "platform/stream/Resampler.h"

#include <SDL.h>

namespace stream {

namespace {
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * static_cast<int>(sizeof(float));
} // namespace

void Resampler::StreamDeleter::operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }

Resampler::Resampler(int targetRate) : m_target(targetRate) {}

Resampler::~Resampler() = default;

bool Resampler::Convert(const float* frames, std::size_t count, int rate, std::vector<float>& out)
{
  if (rate != m_rate) {
    // What the old stream still holds must come out before frames of the new rate.
    Flush(out);
    if (rate != m_target) {
      m_stream.reset(SDL_NewAudioStream(AUDIO_F32SYS, kChannels, rate, AUDIO_F32SYS, kChannels, m_target));
      if (!m_stream)
        return false;
    }
    // Stored only once the stream exists, so after a failure the next block tries again.
    m_rate = rate;
  }
  if (!m_stream) {
    out.insert(out.end(), frames, frames + count * kChannels);
    return true;
  }
  if (SDL_AudioStreamPut(m_stream.get(), frames, static_cast<int>(count) * kFrameBytes) != 0)
    return false;
  Drain(out);
  return true;
}

void Resampler::Flush(std::vector<float>& out)
{
  if (m_stream) {
    SDL_AudioStreamFlush(m_stream.get());
    Drain(out);
    m_stream.reset();
  }
  // 0 makes the next Convert set up afresh, even at the same rate.
  m_rate = 0;
}

void Resampler::Drain(std::vector<float>& out)
{
  const int available = SDL_AudioStreamAvailable(m_stream.get());
  if (available <= 0)
    return;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(available) / sizeof(float));
  const int got = SDL_AudioStreamGet(m_stream.get(), out.data() + start, available);
  out.resize(start + static_cast<std::size_t>(got > 0 ? got : 0) / sizeof(float));
}

const char* Resampler::LastError() { return SDL_GetError(); }

} // namespace stream

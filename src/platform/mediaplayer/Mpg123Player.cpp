#include "platform/mediaplayer/Mpg123Player.h"

#include "platform/mediaplayer/Decoders.h"
#include "platform/mediaplayer/RenderedAudioSink.h"
#include "system/files/CaseInsensitivePath.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr std::size_t kChannels = FrameRing::kChannels;

float GainOf(double hundredthsOfDb)
{
  return static_cast<float>(std::pow(10.0, std::min(hundredthsOfDb, 0.0) / 2000.0));
}

} // namespace

Mpg123Player::Mpg123Player() : m_output(&Mpg123Player::Render, this)
{
  static_assert(std::atomic<Gains>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
}

Mpg123Player::~Mpg123Player() { m_output.Close(); }

QStringList Mpg123Player::PlayableExtensions() { return platform::PlayableExtensions(); }

bool Mpg123Player::Silent() const { return m_output.Silent(); }

void Mpg123Player::SetRenderedSink(RenderedAudioSink* sink) { m_sink.store(sink, std::memory_order_release); }

std::uint32_t Mpg123Player::NextGeneration(std::int64_t frame)
{
  ++m_generation;
  m_startFrame = frame;
  m_playback.generation.store(m_generation, std::memory_order_release);
  return m_generation;
}

bool Mpg123Player::Open(const QString& path)
{
  const QString resolved = ResolveCaseInsensitive(path);
  std::unique_ptr<Decoder> decoder = OpenDecoder(resolved);
  if (!decoder) {
    Close();
    return false;
  }
  const auto rate = static_cast<int>(decoder->Rate());
  // What plays now is stale before the device may change its rate.
  m_playback.running.store(false, std::memory_order_release);
  const std::uint32_t generation = NextGeneration(0);
  m_outputRate.store(rate, std::memory_order_release);
  if (!m_output.Start(rate)) {
    Close();
    return false;
  }
  m_open = true;
  m_released = false;
  m_path = resolved;
  m_rate = rate;
  m_estimate = decoder->Length();
  ++m_openCount;
  m_state = kPlaying;
  m_ended = false;
  // Running before the order goes: the decoder sleeps until woken when it finds playback held.
  m_playback.running.store(true, std::memory_order_release);
  m_decoder.Open(std::move(decoder), generation, m_openCount, rate);
  return true;
}

void Mpg123Player::Close()
{
  m_playback.running.store(false, std::memory_order_release);
  m_decoder.Close(NextGeneration(0));
  m_open = false;
  m_released = false;
  m_path.clear();
  m_state = kStopped;
  m_ended = false;
  m_rate = 0;
  m_estimate = 0;
  ++m_openCount; // a length still being measured belongs to no open file
}

bool Mpg123Player::EndRendered() const
{
  const std::uint64_t rendered = m_playback.rendered.load(std::memory_order_acquire);
  return SameGeneration(rendered, m_generation) && RenderedEnd(rendered);
}

void Mpg123Player::Settle()
{
  if (m_state == kPlaying && EndRendered()) {
    m_state = kStopped;
    m_ended = true;
    m_playback.running.store(false, std::memory_order_release);
  }
}

void Mpg123Player::Play()
{
  // The loop timer calls this on its ticks while a song repeats: one atomic load.
  if (m_state == kPlaying && !EndRendered())
    return;
  if (!m_open)
    return;
  Settle();
  if (m_released && !Reopen())
    return;
  if (m_state == kStopped) {
    // After the end the file starts again. A stopped file goes on from where it is: its start, as
    // Stop rewinds, unless a seek moved it since.
    if (m_ended || m_startFrame >= Length())
      m_decoder.Seek(NextGeneration(0), 0);
    m_ended = false;
  }
  m_state = kPlaying;
  m_playback.running.store(true, std::memory_order_release);
  m_decoder.Wake();
}

void Mpg123Player::Pause()
{
  Settle();
  if (m_state != kPlaying)
    return;
  m_state = kPaused;
  m_playback.running.store(false, std::memory_order_release);
}

void Mpg123Player::Stop()
{
  SetRepeat(false);
  if (!m_open)
    return;
  m_state = kStopped;
  m_ended = false;
  m_playback.running.store(false, std::memory_order_release);
  if (m_released) {
    NextGeneration(0);
    return;
  }
  // The file is closed until it plays again, so that nothing holds the drive it is on; its length
  // is kept, as a stopped song still has one.
  m_keptLength = Length();
  m_released = true;
  m_decoder.Close(NextGeneration(0));
}

bool Mpg123Player::Reopen()
{
  std::unique_ptr<Decoder> decoder = OpenDecoder(m_path);
  if (!decoder || static_cast<long>(decoder->Rate()) != m_rate) {
    // Gone, or another song in its place: there is nothing to go on with.
    Close();
    return false;
  }
  m_released = false;
  const std::int64_t start = m_startFrame;
  m_decoder.Open(std::move(decoder), NextGeneration(0), m_openCount, m_rate);
  if (start > 0)
    m_decoder.Seek(NextGeneration(start), start);
  return true;
}

int Mpg123Player::PlayState() const
{
  if (m_state == kPlaying && EndRendered())
    return kStopped;
  return m_state;
}

void Mpg123Player::SetRepeat(bool repeat)
{
  if (repeat == m_repeat)
    return;
  m_repeat = repeat;
  m_playback.repeat.store(repeat, std::memory_order_release);
  if (repeat)
    m_decoder.Wake(); // a decoder that waits at the end goes on from the start
}

void Mpg123Player::SetVolume(std::int32_t hundredthsOfDb)
{
  m_volume = hundredthsOfDb;
  UpdateGains();
}

std::int32_t Mpg123Player::Volume() const { return m_volume; }

void Mpg123Player::SetBalance(std::int32_t hundredthsOfDb)
{
  m_balance = hundredthsOfDb;
  UpdateGains();
}

std::int32_t Mpg123Player::Balance() const { return m_balance; }

void Mpg123Player::SetMute(bool mute)
{
  m_mute = mute;
  UpdateGains();
}

bool Mpg123Player::Mute() const { return m_mute; }

std::int64_t Mpg123Player::Length() const
{
  if (!m_open)
    return 0;
  if (m_released)
    return m_keptLength;
  const std::uint64_t measured = m_playback.measured.load(std::memory_order_acquire);
  return SameOpen(measured, m_openCount) ? MeasuredFrames(measured) : m_estimate;
}

double Mpg123Player::Duration() const
{
  return m_rate > 0 ? static_cast<double>(Length()) / static_cast<double>(m_rate) : 0.0;
}

double Mpg123Player::CurrentPosition() const
{
  if (!m_open || m_rate <= 0)
    return 0.0;
  const std::uint64_t rendered = m_playback.rendered.load(std::memory_order_acquire);
  const std::int64_t frame = SameGeneration(rendered, m_generation) ? RenderedFrame(rendered) : m_startFrame;
  // A file glued together from parts of different rates can yield more frames than it measured.
  return static_cast<double>(std::min(frame, Length())) / static_cast<double>(m_rate);
}

void Mpg123Player::SetCurrentPosition(double seconds)
{
  if (!m_open)
    return;
  Settle();
  const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, Duration());
  const auto frame = std::min<std::int64_t>(std::llround(clamped * static_cast<double>(m_rate)), Length());
  m_ended = false;
  m_decoder.Seek(NextGeneration(frame), frame);
}

void Mpg123Player::UpdateGains()
{
  if (m_mute) {
    m_gains = Gains{0.0F, 0.0F};
    return;
  }
  // Widened before negating: the balance may be any 32-bit value.
  const double balance = m_balance;
  const float volume = GainOf(m_volume);
  m_gains = Gains{volume * GainOf(-balance), volume * GainOf(balance)};
}

void Mpg123Player::Render(void* context, float* out, std::size_t frames) noexcept
{
  static_cast<Mpg123Player*>(context)->RenderFrames(out, frames);
}

void Mpg123Player::RenderFrames(float* out, std::size_t frames) noexcept
{
  const std::size_t done = m_reader.Take(out, frames);

  const Gains gains = m_gains;
  for (std::size_t i = 0; i < done; ++i) {
    out[i * kChannels] *= gains.left;
    out[i * kChannels + 1] *= gains.right;
  }
  std::fill(out + done * kChannels, out + frames * kChannels, 0.0F);
  if (RenderedAudioSink* sink = m_sink.load(std::memory_order_acquire))
    sink->Rendered(out, frames, m_outputRate.load(std::memory_order_relaxed));
}

} // namespace platform

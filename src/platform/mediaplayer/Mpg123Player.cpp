#include "platform/mediaplayer/Mpg123Player.h"

#include "platform/diagnostics/ReportOnce.h"
#include "platform/files/CaseInsensitivePath.h"
#include "platform/mediaplayer/Mpg123Decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

/** How recent a Play call must be for the end of the song to run straight into its start. */
constexpr std::int64_t kRepeatWindowNs = 3'000'000;

std::int64_t SteadyNanoseconds() noexcept
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::size_t kChannels = Mpg123Decoder::kChannels;
/** Reads in a row that yield nothing and no end before the file counts as ended, lest it hang. */
constexpr int kMaxEmptyReads = 4;

float GainOf(double hundredthsOfDb)
{
  return static_cast<float>(std::pow(10.0, std::min(hundredthsOfDb, 0.0) / 2000.0));
}

} // namespace

Mpg123Player::Mpg123Player() : m_output(&Mpg123Player::Render, this)
{
  static_assert(std::atomic<Gains>::is_always_lock_free);
}

Mpg123Player::~Mpg123Player() { m_output.Close(); }

bool Mpg123Player::Open(const QString& path)
{
  Close();
  const QString resolved = ResolveCaseInsensitive(path);
  std::unique_ptr<Mpg123Decoder> decoder = Mpg123Decoder::Open(resolved);
  if (!decoder)
    return false;
  if (!m_output.Start(static_cast<int>(decoder->Rate())))
    return false;
  m_rate = decoder->Rate();
  m_length = decoder->Length();
  m_path = resolved;
  const SdlAudioOutput::Lock lock(m_output);
  m_decoder = std::move(decoder);
  m_frames = 0;
  m_ended = false;
  m_state = kPlaying;
  return true;
}

void Mpg123Player::Close()
{
  ReportDecodeError();
  std::unique_ptr<Mpg123Decoder> closing;
  {
    const SdlAudioOutput::Lock lock(m_output);
    m_state = kStopped;
    closing = std::move(m_decoder);
    m_frames = 0;
    m_ended = false;
  }
  m_length = 0;
  m_rate = 0;
  m_path.clear();
}

void Mpg123Player::Play()
{
  // The loop timer calls this every millisecond while a song repeats: one clock read and two
  // atomic operations, no lock.
  if (m_state == kPlaying) {
    m_playRequested.store(SteadyNanoseconds(), std::memory_order_relaxed);
    return;
  }
  if (!m_decoder)
    return;
  ReportDecodeError();
  std::string failure;
  {
    const SdlAudioOutput::Lock lock(m_output);
    if (m_state == kPaused) {
      m_state = kPlaying;
    } else if (m_state == kStopped) {
      // After the end the file starts again. A stopped file goes on from where it is: its start,
      // as Stop rewinds, unless a seek moved it since. A failed rewind leaves it stopped, and the
      // next call tries again.
      const bool rewind = m_ended || m_frames >= m_length;
      if (!rewind || SeekLocked(0, failure))
        m_state = kPlaying;
    }
  }
  if (!failure.empty())
    ReportOnce(failure);
}

void Mpg123Player::Pause()
{
  const SdlAudioOutput::Lock lock(m_output);
  if (m_state == kPlaying)
    m_state = kPaused;
}

void Mpg123Player::Stop()
{
  if (!m_decoder)
    return;
  ReportDecodeError();
  std::string failure;
  {
    const SdlAudioOutput::Lock lock(m_output);
    m_state = kStopped;
    m_ended = false;
    SeekLocked(0, failure);
  }
  if (!failure.empty())
    ReportOnce(failure);
}

int Mpg123Player::PlayState() const { return m_state; }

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

double Mpg123Player::Duration() const
{
  return m_rate > 0 ? static_cast<double>(m_length) / static_cast<double>(m_rate) : 0.0;
}

double Mpg123Player::CurrentPosition() const
{
  if (m_rate <= 0)
    return 0.0;
  // A file glued together from parts of different rates can yield more frames than it measured.
  const std::int64_t frames = std::min<std::int64_t>(m_frames, m_length);
  return static_cast<double>(frames) / static_cast<double>(m_rate);
}

void Mpg123Player::SetCurrentPosition(double seconds)
{
  if (!m_decoder)
    return;
  const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, Duration());
  const auto frame = std::min<std::int64_t>(std::llround(clamped * static_cast<double>(m_rate)), m_length);
  std::string failure;
  {
    const SdlAudioOutput::Lock lock(m_output);
    SeekLocked(frame, failure);
  }
  if (!failure.empty())
    ReportOnce(failure);
}

bool Mpg123Player::SeekLocked(std::int64_t frame, std::string& failure)
{
  const std::optional<std::int64_t> reached = m_decoder->Seek(frame);
  if (!reached) {
    failure = Failure("mpg123_seek", m_decoder->LastError());
    return false;
  }
  m_frames = *reached;
  m_ended = false;
  return true;
}

void Mpg123Player::UpdateGains()
{
  if (m_mute) {
    m_gains = Gains {0.0F, 0.0F};
    return;
  }
  // Widened before negating: the balance may be any 32-bit value.
  const double balance = m_balance;
  const float volume = GainOf(m_volume);
  m_gains = Gains {volume * GainOf(-balance), volume * GainOf(balance)};
}

void Mpg123Player::ReportDecodeError()
{
  if (const int code = m_decodeError.exchange(0); code != 0)
    ReportOnce(Failure("mpg123_read", Mpg123Decoder::ErrorText(code)));
}

std::string Mpg123Player::Failure(const char* call, const std::string& why) const
{
  return std::string(call) + ": " + why + " (" + m_path.toStdString() + ")";
}

void Mpg123Player::Render(void* context, float* out, std::size_t frames) noexcept
{
  static_cast<Mpg123Player*>(context)->RenderFrames(out, frames);
}

void Mpg123Player::RenderFrames(float* out, std::size_t frames) noexcept
{
  std::size_t done = 0;
  if (m_state == kPlaying && m_decoder) {
    bool end = false;
    int emptyReads = 0;
    while (done < frames && !end) {
      const Mpg123Decoder::ReadResult read = m_decoder->Read(out + done * kChannels, frames - done);
      done += read.frames;
      end = read.end || (read.frames == 0 && ++emptyReads >= kMaxEmptyReads);
      if (read.error != 0)
        m_decodeError = read.error;
    }
    const Gains gains = m_gains;
    for (std::size_t i = 0; i < done; ++i) {
      out[i * kChannels] *= gains.left;
      out[i * kChannels + 1] *= gains.right;
    }
    m_frames += static_cast<std::int64_t>(done);
    if (end && done < frames &&
        SteadyNanoseconds() - m_playRequested.load(std::memory_order_relaxed) < kRepeatWindowNs) {
      // Someone keeps asking to play: the song repeats, so its start follows its end at once.
      const std::optional<std::int64_t> reached = m_decoder->Seek(0);
      if (reached) {
        m_frames = *reached;
        m_playRequested.store(std::numeric_limits<std::int64_t>::min() / 2, std::memory_order_relaxed);
        RenderFrames(out + done * kChannels, frames - done);
        return;
      }
    }
    if (end) {
      m_ended = true;
      m_state = kStopped;
    }
  }
  std::fill(out + done * kChannels, out + frames * kChannels, 0.0F);
}

} // namespace platform

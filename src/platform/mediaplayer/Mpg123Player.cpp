#include "platform/mediaplayer/Mpg123Player.h"

#include "interfaces/EventLoop.h"
#include "platform/mediaplayer/Decoders.h"
#include "platform/mediaplayer/PulseAudioOutput.h"
#include "platform/mediaplayer/RenderedAudioSink.h"
#include "platform/mediaplayer/ResampledDecoder.h"
#include "platform/mediaplayer/SdlAudioOutput.h"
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

/** How much later than its predicted moment the watch looks for an end or a seam. */
constexpr double kWatchMargin = 0.03;
/**
 * How fast the level follows its song: the time constant of its ramp in decibels, in seconds, so
 * that a gain has come within the first second (to 1 % of its decibels) without a step anyone hears.
 */
constexpr double kLevelRamp = 0.2;

/** How long the watch trusts a length that has not been measured yet. */
constexpr double kUnmeasuredWatch = 0.5;

Mpg123Player::Mpg123Player() : Mpg123Player(nullptr) {}

Mpg123Player::Mpg123Player(EventLoop& loop) : Mpg123Player(&loop) {}

Mpg123Player::Mpg123Player(EventLoop* loop) : m_loop(loop)
{
  static_assert(std::atomic<Gains>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  if (m_loop != nullptr)
    m_posts = std::make_unique<Posts>(*m_loop);
  m_output = MakeOutput();
}

Mpg123Player::~Mpg123Player() { m_output->Close(); }

std::unique_ptr<AudioOutput> Mpg123Player::MakeOutput()
{
  if (PulseAudioOutput::Wanted()) {
    // A server that goes away later is left on the loop's thread, where the orders come from.
    Posts* posts = m_posts.get();
    if (auto output = PulseAudioOutput::Connect(*this, [this, posts] {
          if (posts != nullptr)
            posts->Post([this] { FallBack(); });
        }))
      return output;
  }
  return std::make_unique<SdlAudioOutput>(static_cast<AudioSource&>(*this));
}

void Mpg123Player::FallBack()
{
  if (!m_output->Failed())
    return;
  m_output->Close();
  m_output = std::make_unique<SdlAudioOutput>(static_cast<AudioSource&>(*this));
  // The song goes on from what the ring holds; what the server had queued is lost with it.
  if (m_open && !m_released && m_rate > 0)
    static_cast<void>(m_output->Start(static_cast<int>(m_rate)));
}

bool Mpg123Player::StartOutput(int rate)
{
  if (m_output->Start(rate))
    return true;
  if (!m_output->Failed())
    return false;
  FallBack();
  return m_output->Start(rate);
}

QStringList Mpg123Player::PlayableExtensions() { return platform::PlayableExtensions(); }

bool Mpg123Player::Silent() const { return m_output->Silent(); }

void Mpg123Player::SetRenderedSink(RenderedAudioSink* sink) { m_sink.store(sink, std::memory_order_release); }

std::uint32_t Mpg123Player::NextGeneration(std::int64_t frame)
{
  ++m_generation;
  m_startFrame = frame;
  m_playback.generation.store(m_generation, std::memory_order_release);
  m_output->Flush();
  return m_generation;
}

std::unique_ptr<Decoder> Mpg123Player::OpenAtRate(const QString& path, long rate)
{
  std::unique_ptr<Decoder> decoder = OpenDecoder(path);
  if (decoder && decoder->Rate() > 0 && decoder->Rate() != rate)
    decoder = std::make_unique<ResampledDecoder>(std::move(decoder), rate);
  return decoder;
}

bool Mpg123Player::Open(const QString& path)
{
  ClearNext();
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
  if (!StartOutput(rate)) {
    Close();
    return false;
  }
  m_open = true;
  m_released = false;
  m_path = resolved;
  m_rate = rate;
  m_estimate = decoder->Length();
  m_openCount = ++m_numbers;
  m_state = kPlaying;
  m_ended = false;
  m_endTold = false;
  m_songPath = path;
  // Running before the order goes: the decoder sleeps until woken when it finds playback held.
  m_playback.running.store(true, std::memory_order_release);
  m_decoder.Open(std::move(decoder), generation, m_openCount, rate);
  m_output->Resume();
  MeasureLevel(m_openCount, resolved, true);
  if (m_loop) {
    m_posts->Post([this, path] { Raise(PlayerEvent::Kind::Opened, path, false); });
  }
  Watch();
  return true;
}

void Mpg123Player::ClearNext()
{
  m_nextNumber = 0;
  m_nextPath.clear();
  m_playback.follow.store(0, std::memory_order_release);
}

bool Mpg123Player::SetNext(const QString& path)
{
  const bool had = m_nextNumber != 0;
  ClearNext();
  if (path.isEmpty() || !m_open) {
    if (had)
      m_decoder.Next(nullptr, 0, 0);
    return path.isEmpty();
  }
  // The device plays on at the open song's rate: a song of another rate is brought to it.
  std::unique_ptr<Decoder> decoder = OpenAtRate(ResolveCaseInsensitive(path), m_rate);
  if (!decoder) {
    if (had)
      m_decoder.Next(nullptr, 0, 0);
    return false;
  }
  if (++m_nextNumbers == 0)
    ++m_nextNumbers;
  m_nextNumber = m_nextNumbers;
  m_nextOpen = ++m_numbers;
  m_nextEstimate = decoder->Length();
  m_nextPath = path;
  MeasureLevel(m_nextOpen, ResolveCaseInsensitive(path), false);
  m_playback.follow.store(m_nextNumber, std::memory_order_release);
  m_decoder.Next(std::move(decoder), m_nextNumber, m_nextOpen);
  return true;
}

Subscription Mpg123Player::Subscribe(std::function<void(const PlayerEvent&)> observer)
{
  return m_observers.Subscribe(std::move(observer));
}

double Mpg123Player::LengthOf(const QString& path) const
{
  const std::unique_ptr<Decoder> decoder = OpenDecoder(ResolveCaseInsensitive(path));
  if (!decoder || decoder->Rate() <= 0)
    return 0.0;
  return static_cast<double>(decoder->Length()) / static_cast<double>(decoder->Rate());
}

void Mpg123Player::SetLeveling(bool on)
{
  if (on == m_leveling)
    return;
  m_leveling = on;
  m_playback.leveling.store(on, std::memory_order_release);
  if (on && m_open)
    MeasureLevel(m_openCount, m_path, true);
  if (on && m_nextNumber != 0)
    MeasureLevel(m_nextOpen, ResolveCaseInsensitive(m_nextPath), false);
}

bool Mpg123Player::Leveling() const { return m_leveling; }

void Mpg123Player::SetFade(double seconds)
{
  const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 60.0);
  m_playback.fadeMs.store(static_cast<std::uint32_t>(std::lround(clamped * 1000.0)), std::memory_order_release);
}

double Mpg123Player::Fade() const { return m_playback.fadeMs.load(std::memory_order_acquire) / 1000.0; }

std::optional<SongLevel> Mpg123Player::Level() const
{
  if (!m_leveling || !m_open)
    return std::nullopt;
  const std::lock_guard<std::mutex> lock(m_levelMutex);
  const auto it = m_loudness.find(m_openCount);
  if (it == m_loudness.end())
    return std::nullopt;
  return SongLevel{it->second.lufs, LevelGainDb(it->second)};
}

void Mpg123Player::MeasureLevel(std::uint32_t song, const QString& path, bool urgent)
{
  if (!m_leveling)
    return;
  if (!m_meter) {
    m_meter =
        std::make_unique<LoudnessMeter>(LoudnessCache::DefaultFile(), [this](std::uint32_t measured, const QString&,
                                                                             const std::optional<Loudness>& loudness) {
          Measured(measured, loudness);
        });
    m_decoder.SetDecodedSound(m_meter.get());
  }
  m_meter->Measure(song, path, urgent);
}

void Mpg123Player::Measured(std::uint32_t song, const std::optional<Loudness>& loudness)
{
  // A song that cannot be measured plays at its own level.
  const double gainDb = loudness ? LevelGainDb(*loudness) : 0.0;
  const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
  m_playback.levels[song % Playback::kLevelSlots].store(PackLevel(song, gain), std::memory_order_release);
  if (!loudness)
    return;
  const std::lock_guard<std::mutex> lock(m_levelMutex);
  m_loudness[song] = *loudness;
  // Only the last few songs can be asked about.
  while (m_loudness.size() > 8)
    m_loudness.erase(m_loudness.begin());
}

void Mpg123Player::Raise(PlayerEvent::Kind kind, const QString& path, bool followed)
{
  m_observers.Notify(PlayerEvent{kind, path, followed});
}

void Mpg123Player::Watch()
{
  const std::uint64_t watch = ++m_watch;
  if (m_loop == nullptr || m_state != kPlaying || m_rate <= 0)
    return;
  const std::optional<std::uint64_t> heard = Heard();
  const std::int64_t frame = heard ? RenderedFrame(*heard) : m_startFrame;
  double wait = static_cast<double>(std::max<std::int64_t>(Length() - frame, 0)) / static_cast<double>(m_rate);
  const bool measured = SameOpen(m_playback.measured.load(std::memory_order_acquire), m_openCount);
  if (!measured)
    wait = std::min(wait, kUnmeasuredWatch);
  m_posts->PostDelayed(wait + kWatchMargin, [this, watch] {
    if (watch == m_watch)
      Look();
  });
}

void Mpg123Player::Look()
{
  if (m_nextNumber != 0 && HeardFollowed() == m_nextNumber) {
    // The next song is heard: it is the open one now, from its start.
    m_openCount = m_nextOpen;
    m_estimate = m_nextEstimate;
    m_songPath = m_nextPath;
    m_path = ResolveCaseInsensitive(m_nextPath);
    m_startFrame = 0;
    m_ended = false;
    m_endTold = false;
    ClearNext();
    Watch();
    Raise(PlayerEvent::Kind::Opened, m_songPath, true);
    return;
  }
  Settle();
  if (m_ended && !m_endTold) {
    m_endTold = true;
    Raise(PlayerEvent::Kind::Ended, m_songPath, false);
    return;
  }
  Watch();
}

void Mpg123Player::Close()
{
  m_playback.running.store(false, std::memory_order_release);
  m_decoder.Close(NextGeneration(0));
  m_output->Hold();
  m_open = false;
  m_released = false;
  m_path.clear();
  m_state = kStopped;
  m_ended = false;
  m_rate = 0;
  m_estimate = 0;
  m_openCount = ++m_numbers; // a length still being measured belongs to no open file
  ClearNext();
  ++m_watch;
}

std::optional<std::uint64_t> Mpg123Player::Heard() const
{
  if (!m_output->Queues()) {
    const std::uint64_t rendered = m_playback.rendered.load(std::memory_order_acquire);
    return SameGeneration(rendered, m_generation) ? std::optional(rendered) : std::nullopt;
  }
  const std::optional<RenderMark> mark = m_output->Heard();
  if (!mark || !SameGeneration(mark->rendered, m_generation))
    return std::nullopt;
  return mark->rendered;
}

std::uint32_t Mpg123Player::HeardFollowed() const
{
  if (!m_output->Queues())
    return m_playback.followed.load(std::memory_order_acquire);
  const std::optional<RenderMark> mark = m_output->Heard();
  return mark ? mark->followed : 0;
}

bool Mpg123Player::EndRendered() const
{
  const std::optional<std::uint64_t> heard = Heard();
  return heard && RenderedEnd(*heard);
}

void Mpg123Player::Settle()
{
  if (m_state == kPlaying && EndRendered()) {
    m_state = kStopped;
    m_ended = true;
    m_playback.running.store(false, std::memory_order_release);
    m_output->Hold();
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
    m_endTold = false;
  }
  m_state = kPlaying;
  m_playback.running.store(true, std::memory_order_release);
  m_decoder.Wake();
  m_output->Resume();
  Watch();
}

void Mpg123Player::Pause()
{
  Settle();
  if (m_state != kPlaying)
    return;
  m_state = kPaused;
  m_playback.running.store(false, std::memory_order_release);
  m_output->Hold();
}

void Mpg123Player::Stop()
{
  SetRepeat(false);
  if (!m_open)
    return;
  m_state = kStopped;
  m_ended = false;
  m_playback.running.store(false, std::memory_order_release);
  m_output->Hold();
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
  // At the rate it played at: a song that followed one of another rate is brought to it again.
  std::unique_ptr<Decoder> decoder = OpenAtRate(m_path, m_rate);
  if (!decoder) {
    // Gone, or not a song any more: there is nothing to go on with.
    Close();
    return false;
  }
  m_released = false;
  const std::int64_t start = m_startFrame;
  m_decoder.Open(std::move(decoder), NextGeneration(0), m_openCount, m_rate);
  if (start > 0)
    m_decoder.Seek(NextGeneration(start), start);
  if (m_nextNumber != 0) {
    const QString next = m_nextPath; // the decoder forgot the next song with the file
    SetNext(next);
  }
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
  const std::optional<std::uint64_t> heard = Heard();
  const std::int64_t frame = heard ? RenderedFrame(*heard) : m_startFrame;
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
  m_endTold = false;
  m_decoder.Seek(NextGeneration(frame), frame);
  Watch();
}

void Mpg123Player::UpdateGains()
{
  if (m_mute) {
    m_gains = Gains{0.0F, 0.0F};
  } else {
    // Widened before negating: the balance may be any 32-bit value.
    const double balance = m_balance;
    const float volume = GainOf(m_volume);
    m_gains = Gains{volume * GainOf(-balance), volume * GainOf(balance)};
  }
  const Gains gains = m_gains;
  m_output->SetGains(gains.left, gains.right);
}

void Mpg123Player::ApplyGains(float* out, std::size_t done, std::size_t frames, Gains gains, float* tap,
                              Gains tapGains) noexcept
{
  const std::uint32_t song = m_reader.Song();
  float target = 1.0F;
  if (m_playback.leveling.load(std::memory_order_acquire)) {
    const std::uint64_t packed = m_playback.levels[song % Playback::kLevelSlots].load(std::memory_order_acquire);
    target = LevelOf(packed, song).value_or(1.0F); // a song not yet measured starts at its own level
  }
  if (done > 0 && m_reader.TakeCut()) {
    // A song starts at its own level if it is measured already (as a song measured ahead is when
    // it follows), at the file's level if not; a gain measured later comes in a ramp.
    m_level = target;
  }
  const auto scale = [done](float* samples, Gains by) {
    for (std::size_t i = 0; i < done; ++i) {
      samples[i * kChannels] *= by.left;
      samples[i * kChannels + 1] *= by.right;
    }
  };
  if (m_level == 1.0F && target == 1.0F) {
    // Without leveling the samples are exactly as they were before it existed.
    if (gains.left != 1.0F || gains.right != 1.0F)
      scale(out, gains);
    if (tap != nullptr)
      scale(tap, tapGains);
    return;
  }
  if (done == 0)
    return;
  // Toward the target in a smooth ramp: exponentially in decibels over the buffers, linearly inside one.
  const int rate = std::max(m_outputRate.load(std::memory_order_relaxed), 1);
  const double decay = std::exp(-static_cast<double>(frames) / (kLevelRamp * rate));
  const double targetDb = 20.0 * std::log10(static_cast<double>(target));
  const double endDb = targetDb + (20.0 * std::log10(static_cast<double>(m_level)) - targetDb) * decay;
  const float end = std::abs(endDb - targetDb) < 0.001 ? target : static_cast<float>(std::pow(10.0, endDb / 20.0));
  const float step = (end - m_level) / static_cast<float>(done);
  const auto ramp = [this, done, step](float* samples, Gains by) {
    for (std::size_t i = 0; i < done; ++i) {
      const float level = m_level + step * static_cast<float>(i + 1);
      samples[i * kChannels] *= by.left * level;
      samples[i * kChannels + 1] *= by.right * level;
    }
  };
  ramp(out, gains);
  if (tap != nullptr)
    ramp(tap, tapGains);
  m_level = end;
}

void Mpg123Player::Fill(float* out, std::size_t frames) noexcept
{
  const std::size_t done = m_reader.Take(out, frames);

  ApplyGains(out, done, frames, m_gains);
  std::fill(out + done * kChannels, out + frames * kChannels, 0.0F);
  if (RenderedAudioSink* sink = m_sink.load(std::memory_order_acquire))
    sink->Rendered(out, frames, m_outputRate.load(std::memory_order_relaxed));
}

AudioSource::Taken Mpg123Player::Take(float* out, std::size_t frames) noexcept
{
  frames = std::min(frames, kTakeFrames);
  const std::size_t done = m_reader.Take(out, frames);
  RenderedAudioSink* sink = m_sink.load(std::memory_order_acquire);
  // The output applies the gains itself; the sink hears them applied here, to a copy.
  float* tap = nullptr;
  if (sink != nullptr && done > 0) {
    std::copy_n(out, done * kChannels, m_tap.data());
    tap = m_tap.data();
  }
  ApplyGains(out, done, frames, Gains{1.0F, 1.0F}, tap, m_gains);
  if (tap != nullptr)
    sink->Rendered(tap, done, m_outputRate.load(std::memory_order_relaxed));
  const std::uint64_t rendered = m_playback.rendered.load(std::memory_order_acquire);
  const std::uint32_t generation = m_playback.generation.load(std::memory_order_acquire);
  const bool ended = SameGeneration(rendered, generation) && RenderedEnd(rendered);
  Taken taken;
  taken.frames = done;
  taken.waiting = done < frames && !ended && m_playback.running.load(std::memory_order_acquire);
  taken.mark = RenderMark{rendered, m_playback.followed.load(std::memory_order_acquire)};
  return taken;
}

} // namespace platform

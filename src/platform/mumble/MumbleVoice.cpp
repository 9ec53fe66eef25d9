#include "platform/mumble/MumbleVoice.h"

#include "platform/mumble/MumbleFrames.h"
#include "platform/stream/Resampler.h"
#include "system/diagnostics/ReportOnce.h"

#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace mumble {

namespace {

using Clock = std::chrono::steady_clock;

/** A second of rendered sound in the queue: the thread empties it every 20 ms. */
constexpr std::size_t kQueueBlocks = 192;
constexpr auto kActiveTick = std::chrono::milliseconds(20);
constexpr auto kIdleTick = std::chrono::milliseconds(100);
/** Silent frames after which the transmission ends (100 ms). */
constexpr int kSilentFramesToStop = 5;
// Without frames for longer than a device's buffer takes on a busy machine: the device sleeps.
constexpr auto kStarvedToStop = std::chrono::milliseconds(500);
/** A sample this small is silence (what the player renders while paused is exactly 0). */
constexpr float kSilence = 1.0e-5F;
constexpr int kMaxPacketBytes = 1275;
constexpr int kChannels = 2;

} // namespace

/** The Opus encoder, the resampler and the transmission's state, all of the voice's thread. */
class MumbleVoice::Encoder {
public:
  explicit Encoder(MumbleVoice& voice) : m_voice(voice), m_resampler(kRate)
  {
    int error = 0;
    m_opus = opus_encoder_create(kRate, kChannels, OPUS_APPLICATION_AUDIO, &error);
    if (!m_opus || error != OPUS_OK) {
      platform::ReportOnce("mumble", "opus_encoder_create", opus_strerror(error), "no voice");
      m_opus = nullptr;
      return;
    }
    opus_encoder_ctl(m_opus, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC));
    opus_encoder_ctl(m_opus, OPUS_SET_VBR(0));
  }
  ~Encoder()
  {
    if (m_opus)
      opus_encoder_destroy(m_opus);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  /** Takes what the queue holds, and sends every whole 20 ms of it; ends a transmission that went quiet. */
  void Step()
  {
    const bool allowed = m_voice.m_allowed.load(std::memory_order_relaxed);
    bool got = false;
    while (const stream::RenderedQueue::Block* block = m_voice.m_queue.Front()) {
      got = true;
      if (allowed && m_opus && !m_resampler.Convert(block->samples.data(), block->frames, block->rate, m_pending))
        platform::ReportOnce("mumble", "resampling the voice", "a rate of " + std::to_string(block->rate),
                             "that sound is not sent");
      m_voice.m_queue.PopFront();
    }
    const auto now = Clock::now();
    if (got)
      m_lastFrames = now;
    if (!allowed) {
      m_pending.clear();
      m_talking = false; // the room is out of its channel: the server ended what we said there
      return;
    }
    const std::size_t frameValues = static_cast<std::size_t>(kFrameSamples) * kChannels;
    std::size_t used = 0;
    while (m_pending.size() - used >= frameValues) {
      Frame(m_pending.data() + used);
      used += frameValues;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (m_talking && !got && now - m_lastFrames >= kStarvedToStop) {
      // No frames come any more (the device sleeps): the rest is silence, and the transmission ends.
      std::vector<float> silence(frameValues, 0.0F);
      m_silentFrames = kSilentFramesToStop - 1;
      Frame(silence.data());
      m_pending.clear();
    }
  }

  bool Talking() const { return m_talking; }

private:
  void Frame(const float* samples)
  {
    const std::size_t values = static_cast<std::size_t>(kFrameSamples) * kChannels;
    const bool silent = std::all_of(samples, samples + values, [](float s) { return std::fabs(s) < kSilence; });
    if (silent && !m_talking)
      return; // nothing to say; the encoder waits for the sound
    m_silentFrames = silent ? m_silentFrames + 1 : 0;
    const bool last = m_silentFrames >= kSilentFramesToStop;
    const int bitrate = m_voice.m_bitrate.load(std::memory_order_relaxed);
    if (bitrate > 0 && bitrate != m_bitrate) {
      opus_encoder_ctl(m_opus, OPUS_SET_BITRATE(bitrate));
      m_bitrate = bitrate;
    }
    unsigned char data[kMaxPacketBytes];
    const opus_int32 bytes = opus_encode_float(m_opus, samples, kFrameSamples, data, kMaxPacketBytes);
    if (bytes < 0) {
      platform::ReportOnce("mumble", "opus_encode_float", opus_strerror(bytes), "that sound is not sent");
      return;
    }
    m_talking = !last;
    if (last)
      m_silentFrames = 0;
    const QByteArray packet =
        OpusVoicePacket(m_sequence++, QByteArray(reinterpret_cast<const char*>(data), bytes), last);
    if (m_voice.m_send)
      m_voice.m_send(packet);
  }

  MumbleVoice& m_voice;
  stream::Resampler m_resampler;
  OpusEncoder* m_opus = nullptr;
  std::vector<float> m_pending;
  std::uint64_t m_sequence = 0;
  int m_bitrate = 0;
  int m_silentFrames = 0;
  bool m_talking = false;
  Clock::time_point m_lastFrames{};
};

MumbleVoice::MumbleVoice(Sender send, platform::RenderedAudioSink* next)
    : m_send(std::move(send)), m_next(next), m_queue(kQueueBlocks), m_thread([this] { Run(); })
{
}

MumbleVoice::~MumbleVoice()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void MumbleVoice::Rendered(const float* frames, std::size_t count, int rate) noexcept
{
  if (m_next)
    m_next->Rendered(frames, count, rate);
  if (m_allowed.load(std::memory_order_relaxed))
    m_queue.Push(frames, count, rate);
}

void MumbleVoice::Allow(bool allowed, int bitsPerSecond)
{
  m_bitrate.store(bitsPerSecond, std::memory_order_relaxed);
  m_allowed.store(allowed, std::memory_order_relaxed);
  m_wake.notify_all();
}

void MumbleVoice::Run()
{
  Encoder encoder(*this);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Every 20 ms while there is sound to send; ten times a second while there is none.
    const bool active = encoder.Talking() || m_queue.Front() != nullptr;
    if (m_wake.wait_for(lock, active ? kActiveTick : kIdleTick, [this] { return m_stop; }))
      break;
    lock.unlock();
    encoder.Step();
    lock.lock();
  }
}

} // namespace mumble

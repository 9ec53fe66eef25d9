#pragma once

#include "platform/mediaplayer/RenderedAudioSink.h"
#include "platform/stream/RenderedQueue.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace mumble {

/**
 * tunzel's voice on the Mumble server: what the player renders (after volume, balance and mute),
 * resampled to 48 kHz and encoded with Opus for music, 20 ms a packet at the bit rate the room allows,
 * as the legacy voice packets the control connection's tunnel carries.
 *
 * The audio callback only copies its buffers into a bounded queue (what does not fit is dropped); a
 * thread of the voice's own resamples, encodes and hands each packet to `send` (on that thread; the
 * caller posts it to the loop). The transmission starts with the first sound and stops, with the
 * protocol's terminator bit on its last packet, once 100 ms of silence have passed (paused, stopped,
 * muted) or no frames came for half a second (the device asleep), so that the "talking" light follows the music;
 * as the encoder went through the silence, the sound starts again without a click. While the room is
 * out of its channel (Allow false) nothing is encoded or sent.
 */
class MumbleVoice final : public platform::RenderedAudioSink {
public:
  using Sender = std::function<void(const QByteArray& packet)>;

  static constexpr int kRate = 48000;
  static constexpr int kFrameSamples = kRate / 50; // 20 ms

  /** `next`: another receiver of the same frames (the stream), called first; may be null. */
  MumbleVoice(Sender send, platform::RenderedAudioSink* next = nullptr);
  ~MumbleVoice() override;

  void Rendered(const float* frames, std::size_t count, int rate) noexcept override;

  /** From the loop: whether to send (the room stands in its channel), and at which bit rate. */
  void Allow(bool allowed, int bitsPerSecond);

private:
  class Encoder;

  void Run();

  Sender m_send;
  platform::RenderedAudioSink* m_next;
  stream::RenderedQueue m_queue;
  std::atomic<bool> m_allowed{false};
  std::atomic<int> m_bitrate{0};

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread; // last: it starts once everything it reads is there
};

} // namespace mumble

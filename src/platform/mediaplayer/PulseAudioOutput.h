#pragma once

#include "platform/mediaplayer/AudioOutput.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace platform {

/**
 * The marks of what a queueing output was given since it was last flushed, each at the count of
 * frames given up to its end, and which of them is heard: the last one that ends at or before the
 * frame heard now. A mark once heard stays heard until Clear, even should the count heard go back a
 * little (the server's clock is interpolated). Bounded: when more marks are pending than it holds,
 * the oldest counts as heard.
 */
class HeardMarks {
public:
  /** What was given up to frame `end` (frames since Clear, never fewer than the last mark's). */
  void Given(std::uint64_t end, const RenderMark& mark);
  /** Everything given is stale: nothing of it is heard, ever. */
  void Clear();
  /** The mark heard once `heard` frames (since Clear; may be negative, or beyond what was given) are. */
  std::optional<RenderMark> At(std::int64_t heard);
  /** The mark heard last, without looking again. */
  std::optional<RenderMark> Last() const { return m_heard; }

  static constexpr std::size_t kMarks = 128;

private:
  struct Entry {
    std::uint64_t end = 0;
    RenderMark mark;
  };
  std::array<Entry, kMarks> m_entries{};
  std::size_t m_first = 0;
  std::size_t m_count = 0;
  std::optional<RenderMark> m_heard;
};

/**
 * How many of the `written` frames (at `rate`) are heard when the server says `latencyUsec` of them
 * are still to be heard (or, `negative`, that it has played that much beyond them: an underrun).
 */
std::int64_t HeardFrames(std::uint64_t written, std::uint64_t latencyUsec, bool negative, int rate);

/** The stream volume of the two channels (PulseAudio's volume units, PA_VOLUME_NORM for 1) for linear gains. */
struct ServerVolume {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
};
ServerVolume ServerVolumeOf(float left, float right);

/**
 * The player's output through a sound server's own API: libpulse, which PulseAudio and PipeWire
 * (pipewire-pulse) both serve. One playback stream of stereo 32-bit float at the song's rate, with
 * about half a second queued in the server, so that the process wakes a few times a second while
 * playing. The server's stream controls make the quick orders quick whatever is queued: Hold and
 * Resume cork and uncork the stream, Flush drops what is queued, SetGains sets the stream's channel
 * volumes. Corked (paused, stopped, or at a song's end), nothing of it wakes.
 *
 * Its thread is libpulse's threaded main loop. The source's Take runs on it, under the loop's lock,
 * whenever the server asks for frames, and, while frames are wanted that are not decoded yet, again
 * a few milliseconds later; an order from the user-interface thread takes the same lock for as long
 * as it hands its request over. What is heard is the mark of the last frames given that the server
 * has played: the count given minus the server's latency (its timing, interpolated between updates
 * asked for at each start and about once a second while playing).
 *
 * A server that goes away ends the output for good: it says so once on standard error and calls
 * the `failed` function given to Connect (on its own thread), and Start fails from then on.
 */
class PulseAudioOutput final : public AudioOutput {
public:
  /**
   * Whether the environment leaves the choice of output to the player: SDL_AUDIODRIVER unset or
   * empty, or naming "pulseaudio" or "pipewire".
   */
  static bool Wanted();

  /**
   * Connects to the sound server (never starting one), waiting at most a second; nothing, quietly,
   * when none answers. `failed` is called, on the output's thread, when the server goes away later.
   */
  static std::unique_ptr<PulseAudioOutput> Connect(AudioSource& source, std::function<void()> failed);

  ~PulseAudioOutput() override;

  bool Start(int rate) override;
  void Close() override;
  bool Silent() const override { return false; }
  bool GainsOnServer() const override { return true; }
  void SetGains(float left, float right) override;
  void Flush() override;
  void Hold() override;
  void Resume() override;
  std::optional<RenderMark> Heard() const override;
  bool Queues() const override { return true; }
  bool Failed() const override { return m_failed.load(std::memory_order_acquire); }

private:
  PulseAudioOutput(AudioSource& source, std::function<void()> failed);
  bool ConnectContext();
  /** Waits, under the lock, until `done` holds or a second has passed; whether it held. */
  template <typename Done>
  bool WaitLocked(Done done);
  /** Under the lock. */
  void CloseStream();
  /** Gives the stream what it asks for, as far as it is decoded; under the lock, on any thread. */
  void Write();
  void RequestTiming();
  void Fail(const std::string& what, int error);
  bool StreamReady() const;

  static void ContextState(pa_context* context, void* self) noexcept;
  static void StreamState(pa_stream* stream, void* self) noexcept;
  static void StreamWrite(pa_stream* stream, std::size_t bytes, void* self) noexcept;
  static void StreamUnderflow(pa_stream* stream, void* self) noexcept;
  static void Retry(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* self) noexcept;
  static void Deadline(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* self) noexcept;

  AudioSource& m_source;
  std::function<void()> m_failedCall;
  std::atomic<bool> m_failed{false};

  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;

  // Under the loop's lock.
  pa_stream* m_stream = nullptr;
  pa_time_event* m_retry = nullptr;
  pa_time_event* m_deadline = nullptr;
  bool m_late = false;      ///< the deadline of a wait passed
  bool m_connected = false; ///< the connection was ready once
  int m_rate = 0;
  bool m_corked = true;
  bool m_drained = false;      ///< the server played everything given (an underrun)
  std::uint64_t m_written = 0; ///< frames given since the last flush
  std::uint64_t m_retryUsec = 0;
  std::uint64_t m_timingAt = 0; ///< when the timing was last asked for (libpulse's clock)
  float m_left = 1.0F;
  float m_right = 1.0F;
  mutable HeardMarks m_marks;
};

} // namespace platform

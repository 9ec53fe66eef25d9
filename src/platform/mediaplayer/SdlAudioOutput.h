#pragma once

#include "platform/mediaplayer/AudioOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

/**
 * The SDL2 audio device that a player renders into: interleaved stereo 32-bit float at the rate the
 * player asks for (SDL converts to whatever the hardware takes), in buffers of about 46 ms (2,048
 * frames at 44.1 or 48 kHz) whatever the driver, so that playing wakes the process about 22 times a
 * second. The device runs from Start until Close or destruction and calls its source's Fill on
 * SDL's audio thread for every buffer. The source applies the gains itself.
 *
 * Uses the audio subsystem only. Honours SDL_AUDIODRIVER. When the chosen driver cannot be set up or
 * has no device, it says so once on standard error and goes on with SDL's "dummy" driver.
 *
 * A real device's own clock paces the buffers. Where there is no real device, the steady clock does,
 * to the frame over any length of time (SDL's own waits are whole milliseconds, some 1 % short): on
 * the "dummy" driver a thread of the output's own calls the render function at each buffer's due
 * time, and on the "disk" driver (told to wait no time of its own) the callback waits for it. A stall
 * of more than a second (the process stopped) is not made up for.
 */
class SdlAudioOutput final : public AudioOutput {
public:
  explicit SdlAudioOutput(AudioSource& source);
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  /**
   * Makes sure the device runs at `rate` frames a second. A running device at that rate is kept, so
   * that consecutive songs of the same rate play on without a gap; another rate reopens it. Returns
   * false, after one line on standard error, when no device could be opened.
   */
  bool Start(int rate) override;

  /** Stops the device; once it returns, the source is not called and will not be. */
  void Close() override;

  /** Whether the device runs on SDL's dummy driver, which plays nothing. */
  bool Silent() const override;

private:
  /** Holds buffers back to their due time on the steady clock: frames/rate after the start. */
  class Pacer {
  public:
    void Start(int rate);
    /** When the next `frames` frames are due (a stall of over a second moves the start). */
    std::chrono::steady_clock::time_point Next(std::size_t frames);

  private:
    std::chrono::steady_clock::time_point m_start;
    std::int64_t m_frames = 0;
    int m_rate = 1;
  };

  static void Callback(void* userdata, std::uint8_t* stream, int len) noexcept;
  static bool InitDummyDriver();
  bool OpenDevice(int rate);
  void RunPaced(std::size_t frames) noexcept;

  AudioSource& m_source;
  bool m_initialised = false;
  std::uint32_t m_device = 0;
  int m_rate = 0;
  bool m_pacedCallback = false; // the disk driver: the callback waits for its due time
  Pacer m_pacer;                // the callback's, or the paced thread's

  // The dummy driver's stand-in: a thread that renders each buffer at its due time.
  std::mutex m_pacedMutex;
  std::condition_variable m_pacedWake;
  bool m_pacedStop = false;
  std::thread m_paced;
};

} // namespace platform

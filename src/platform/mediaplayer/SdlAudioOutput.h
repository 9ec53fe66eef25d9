#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/**
 * The SDL2 audio device that a player renders into: interleaved stereo 32-bit float at the rate the
 * player asks for (SDL converts to whatever the hardware takes), in buffers of about 46 ms (2,048
 * frames at 44.1 or 48 kHz) whatever the driver, so that playing wakes the process about 22 times a
 * second. The device runs from Start until Close or destruction and calls the render function on
 * SDL's audio thread for every buffer; the render function must fill the buffer and not block.
 *
 * Uses the audio subsystem only. Honours SDL_AUDIODRIVER. When the chosen driver cannot be set up or
 * has no device, it says so once on standard error and goes on with SDL's "dummy" driver, which plays
 * nothing but still takes the frames at about the real rate, so that playback keeps its time.
 */
class SdlAudioOutput {
public:
  using RenderFunction = void (*)(void* context, float* out, std::size_t frames) noexcept;

  SdlAudioOutput(RenderFunction render, void* context);
  ~SdlAudioOutput();
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  /**
   * Makes sure the device runs at `rate` frames a second. A running device at that rate is kept, so
   * that consecutive songs of the same rate play on without a gap; another rate reopens it. Returns
   * false, after one line on standard error, when no device could be opened.
   */
  bool Start(int rate);

  /** Stops the device; once it returns, the render function is not running and will not be called. */
  void Close();

  /** Whether the device runs on SDL's dummy driver, which plays nothing. */
  bool Silent() const;

private:
  static void Callback(void* userdata, std::uint8_t* stream, int len) noexcept;
  static bool InitDummyDriver();
  bool OpenDevice(int rate);

  RenderFunction m_render;
  void* m_context;
  bool m_initialised = false;
  std::uint32_t m_device = 0;
  int m_rate = 0;
};

} // namespace platform

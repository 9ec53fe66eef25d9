#pragma once

#include "interfaces/MediaPlayer.h"
#include "platform/mediaplayer/DecoderThread.h"
#include "platform/mediaplayer/Playback.h"
#include "platform/mediaplayer/RingReader.h"
#include "platform/mediaplayer/SdlAudioOutput.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class RenderedAudioSink;

/**
 * MediaPlayer1 on the decoders of Decoders.cpp (libmpg123 for MP3) and SDL2 audio, on three threads.
 * The calls come from the user-interface thread and only give orders: none of them reads the file beyond its first
 * frames (Open) or waits for another thread. The decoder thread reads and decodes the file into a lock-free ring about
 * half a second ahead; SDL's audio thread, in the callback, only copies frames out of the ring, applies the gains and
 * says what it rendered. No lock is shared with the callback.
 *
 * PlayState, CurrentPosition and Duration tell what has been rendered: CurrentPosition is the count
 * of frames of the file handed to the device, so it moves in steps of one device buffer (about
 * 2,048 frames); an order that moves it (a seek, Stop) shows at once. Duration is the decoder's
 * estimate right after Open and the exact length as soon as the decoder side has measured it (a
 * full scan on a thread of its own, some 50 ms for a ten-minute file).
 *
 * Volume and Balance are hundredths of a decibel of attenuation, applied as linear gains in the
 * callback, so a change is heard within one device buffer. Volume above 0 counts as 0 (nothing is
 * amplified). Mute zeroes the samples while the position goes on. All three persist across Open.
 *
 * Stop closes the song's file (nothing then holds the drive it lies on) and keeps its length; Play
 * opens it again where it stood.
 *
 * Repeat: while SetRepeat(true) holds, the decoder runs the song's end into its start and the
 * callback plays through the seam, frame-exactly, whatever the user-interface thread is doing; the
 * callback looks at the switch when it reaches the seam, so switching it off at any time before the
 * end lets the song end there.
 */
class Mpg123Player final : public MediaPlayer {
public:
  Mpg123Player();
  ~Mpg123Player() override;

  bool Open(const QString& path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  int PlayState() const override;
  void SetRepeat(bool repeat) override;

  void SetVolume(std::int32_t hundredthsOfDb) override;
  std::int32_t Volume() const override;
  void SetBalance(std::int32_t hundredthsOfDb) override;
  std::int32_t Balance() const override;
  void SetMute(bool mute) override;
  bool Mute() const override;
  /** True while the device runs on SDL's dummy driver, as it does when there is no sound device. */
  bool Silent() const override;

  double Duration() const override;
  double CurrentPosition() const override;
  void SetCurrentPosition(double seconds) override;

  /**
   * The extensions of the files that the player plays, lower-case with their dot (".mp3"): a file of
   * another extension is tried as the first of them.
   */
  static QStringList PlayableExtensions();

  /**
   * Gives `sink` (or nobody, with nullptr) a copy of every device buffer exactly as it goes to the
   * device: after the gains, silence while paused or stopped. Set it before playing; the sink must
   * outlive the player or be unset first.
   */
  void SetRenderedSink(RenderedAudioSink* sink);

private:
  struct Gains {
    float left;
    float right;
  };

  static void Render(void* context, float* out, std::size_t frames) noexcept;
  void RenderFrames(float* out, std::size_t frames) noexcept;
  /** Counts up the generation, so that what the ring holds is stale; the new one starts at `frame`. */
  std::uint32_t NextGeneration(std::int64_t frame);
  /** A song that the callback played to its end is stopped here too. */
  void Settle();
  bool EndRendered() const;
  std::int64_t Length() const;
  void Close();
  /** Opens the stopped song's file again, where it stood; false (and closed) when it cannot. */
  bool Reopen();
  void UpdateGains();

  // Shared with the decoder thread and the callback.
  Playback m_playback;
  std::atomic<Gains> m_gains{Gains{1.0F, 1.0F}};
  std::atomic<RenderedAudioSink*> m_sink{nullptr};
  std::atomic<int> m_outputRate{0};

  // The callback's own.
  RingReader m_reader{m_playback};

  // The user-interface thread's own.
  bool m_open = false;
  bool m_released = false;       ///< stopped, and its file closed until it plays again
  QString m_path;                ///< the open song's file
  std::int64_t m_keptLength = 0; ///< the length while the file is closed
  int m_state = kStopped;
  bool m_ended = false; ///< stopped because the song played to its end
  bool m_repeat = false;
  std::uint32_t m_generation = 0;
  std::int64_t m_startFrame = 0; ///< where the current generation starts
  std::uint32_t m_openCount = 0;
  std::int64_t m_estimate = 0;
  long m_rate = 0;
  std::int32_t m_volume = 0;
  std::int32_t m_balance = 0;
  bool m_mute = false;

  DecoderThread m_decoder{m_playback};
  // Last, so that it is destroyed first: the callback stops before what it reads goes.
  SdlAudioOutput m_output;
};

} // namespace platform

#pragma once

#include "interfaces/MediaPlayer.h"
#include "platform/mediaplayer/SdlAudioOutput.h"

#include <QString>

#include <atomic>
#include <limits>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Mpg123Decoder;

/**
 * MediaPlayer1 on libmpg123 and SDL2 audio: decodes the open file on SDL's audio thread, one device
 * buffer at a time, straight into the buffer SDL hands over, and streams the file from disk.
 *
 * Volume and Balance are hundredths of a decibel of attenuation, applied as linear gains to the
 * decoded samples. Volume above 0 counts as 0 (full volume: nothing is amplified). Mute zeroes the
 * samples while decoding, and so the position, goes on. All three persist across Open.
 *
 * CurrentPosition is the count of frames of the file handed to the device, so it is what the
 * listener has been given, in steps of one buffer. Play on a playing file is one atomic load.
 *
 * All calls come from one thread. The audio thread exists only inside: the decoder, the position
 * and the state are shared with it under the device lock (which SDL holds around every callback);
 * the state, the position and the gains are atomic, so reading them takes no lock.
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

  void SetVolume(std::int32_t hundredthsOfDb) override;
  std::int32_t Volume() const override;
  void SetBalance(std::int32_t hundredthsOfDb) override;
  std::int32_t Balance() const override;
  void SetMute(bool mute) override;
  bool Mute() const override;

  double Duration() const override;
  double CurrentPosition() const override;
  void SetCurrentPosition(double seconds) override;

private:
  struct Gains {
    float left;
    float right;
  };

  static void Render(void* context, float* out, std::size_t frames) noexcept;
  void RenderFrames(float* out, std::size_t frames) noexcept;
  /** With the device lock held: moves the decoder and the position to `frame`. */
  bool SeekLocked(std::int64_t frame, std::string& failure);
  void Close();
  void UpdateGains();
  void ReportDecodeError();
  std::string Failure(const char* call, const std::string& why) const;

  // Shared with the audio thread; written only with the device lock held.
  std::unique_ptr<Mpg123Decoder> m_decoder;
  std::atomic<int> m_state {kStopped};
  std::atomic<std::int64_t> m_frames {0};
  bool m_ended = false; ///< the audio thread played the file to its end; read under the lock
  std::atomic<Gains> m_gains {Gains {1.0F, 1.0F}};
  std::atomic<int> m_decodeError {0}; ///< set by the audio thread, told by this one
  /// When Play was last called while the song played (steady clock, ns): a song that reaches its end
  /// right after such a call goes on from its start within the same buffer, without a gap.
  std::atomic<std::int64_t> m_playRequested {std::numeric_limits<std::int64_t>::min() / 2};

  // This thread's own.
  std::int64_t m_length = 0;
  long m_rate = 0;
  QString m_path;
  std::int32_t m_volume = 0;
  std::int32_t m_balance = 0;
  bool m_mute = false;

  // Last, so that it is destroyed first: the audio thread stops before the decoder goes.
  SdlAudioOutput m_output;
};

} // namespace platform

#pragma once

#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "platform/mediaplayer/AudioOutput.h"
#include "platform/mediaplayer/DecoderThread.h"
#include "platform/mediaplayer/Loudness.h"
#include "platform/mediaplayer/Playback.h"
#include "platform/mediaplayer/RingReader.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

class EventLoop;
class RenderedAudioSink;

/**
 * MediaPlayer1 on the decoders of Decoders.cpp (libmpg123 for MP3), playing through the sound server
 * (PulseAudioOutput) where one answers and SDL2 audio otherwise (SdlAudioOutput), on three threads.
 * The calls come from the user-interface thread and only give orders: none of them reads the file beyond its first
 * frames (Open) or waits for another thread. The decoder thread reads and decodes the file into a lock-free ring about
 * a second ahead; the output's thread, in the callback, only copies frames out of the ring, applies the gains and
 * says what it rendered. No lock of the player's is shared with the callback (the sound server's output has one of
 * its own, which an order holds only to hand over its request).
 *
 * PlayState, CurrentPosition and Duration tell what has been heard: CurrentPosition is the count of
 * frames of the file that the output has played, which moves in steps of one block (the server's
 * output: 1,024 frames, after its latency) or one device buffer (SDL: about 2,048 frames, as they
 * are handed over); an order that moves it (a seek, Stop) shows at once. Duration is the decoder's
 * estimate right after Open and the exact length as soon as the decoder side has measured it (a
 * full scan on a thread of its own, some 50 ms for a ten-minute file).
 *
 * Volume and Balance are hundredths of a decibel of attenuation, linear gains that the sound server
 * applies to its stream (or, on SDL, the callback to the samples), so a change is heard at once (on
 * SDL, within one device buffer). Volume above 0 counts as 0 (nothing is amplified). Mute silences
 * the sound while the position goes on. All three persist across Open. Paused, stopped or at a
 * song's end, the server's stream is corked: nothing of the player wakes.
 *
 * Stop closes the song's file (nothing then holds the drive it lies on) and keeps its length; Play
 * opens it again where it stood.
 *
 * Repeat: while SetRepeat(true) holds, the decoder runs the song's end into its start and the
 * callback plays through the seam, frame-exactly, whatever the user-interface thread is doing; the
 * callback looks at the switch when it reaches the seam, so switching it off at any time before the
 * end lets the song end there. SetNext works the same way: the decoder runs from the end into the
 * next song, brought to the open song's rate when its file has another (the device plays on at it,
 * with no gap); the callback follows only while it is still the one asked for when the seam comes.
 *
 * Events: made with an event loop, the player posts "opened" on it after each Open and looks on that
 * loop's thread, at the moments the song can end, whether it ended or the next one was heard; made
 * without one, it has no events (a player for measuring and fuzzing alone).
 */
class Mpg123Player final : public MediaPlayer, private AudioSource {
public:
  Mpg123Player();
  explicit Mpg123Player(EventLoop& loop);
  ~Mpg123Player() override;

  bool Open(const QString& path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  int PlayState() const override;
  void SetRepeat(bool repeat) override;
  bool SetNext(const QString& path) override;
  platform::Subscription Subscribe(std::function<void(const PlayerEvent&)> observer) override;
  double LengthOf(const QString& path) const override;
  void SetLeveling(bool on) override;
  void SetFade(double seconds) override;
  double Fade() const override;
  bool Leveling() const override;
  std::optional<SongLevel> Level() const override;

  void SetVolume(std::int32_t hundredthsOfDb) override;
  std::int32_t Volume() const override;
  void SetBalance(std::int32_t hundredthsOfDb) override;
  std::int32_t Balance() const override;
  void SetMute(bool mute) override;
  bool Mute() const override;
  /** True while the device runs on SDL's dummy driver, as it does when there is neither a sound server nor a device. */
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

  explicit Mpg123Player(EventLoop* loop);
  /** The sound server's output where the environment allows it and a server answers, SDL's otherwise. */
  std::unique_ptr<AudioOutput> MakeOutput();
  /** Starts the output at `rate`, on SDL's when the sound server has gone away; whether it runs. */
  bool StartOutput(int rate);
  /** Goes on through SDL when the sound server's output has failed. */
  void FallBack();
  void Fill(float* out, std::size_t frames) noexcept override;
  Taken Take(float* out, std::size_t frames) noexcept override;
  /** What the output has played of the current generation, as Playback::rendered packs it; nothing yet. */
  std::optional<std::uint64_t> Heard() const;
  /** The number of the following song that the output played into last. */
  std::uint32_t HeardFollowed() const;
  /** Counts up the generation, so that what the ring holds is stale; the new one starts at `frame`. */
  std::uint32_t NextGeneration(std::int64_t frame);
  /** A song that the callback played to its end is stopped here too. */
  void Settle();
  bool EndRendered() const;
  std::int64_t Length() const;
  void Close();
  /** The song at `path` decoded at `rate`, resampled when its file has another; nullptr when it cannot be read. */
  static std::unique_ptr<Decoder> OpenAtRate(const QString& path, long rate);
  /** Opens the stopped song's file again, where it stood; false (and closed) when it cannot. */
  bool Reopen();
  void UpdateGains();
  /** Forgets the song that was to follow. */
  void ClearNext();
  /** Looks again, on the loop, when the song can next end or the next one be heard. */
  void Watch();
  /** The watch's look: tells what came meanwhile, and watches on while a song plays. */
  void Look();
  void Raise(PlayerEvent::Kind kind, const QString& path, bool followed);
  /** Has the song numbered `song` measured, when leveling is on; the meter starts with the first. */
  void MeasureLevel(std::uint32_t song, const QString& path, bool urgent);
  /** The meter's result, on its thread. */
  void Measured(std::uint32_t song, const std::optional<Loudness>& loudness);
  /**
   * Multiplies the `done` frames of `out` by `gains` and the level, ramping the level toward its
   * song's; and `tap`, a copy of the same frames (when given), by `tapGains` and the same level.
   */
  void ApplyGains(float* out, std::size_t done, std::size_t frames, Gains gains, float* tap = nullptr,
                  Gains tapGains = Gains{1.0F, 1.0F}) noexcept;

  // Shared with the decoder thread and the callback.
  Playback m_playback;
  std::atomic<Gains> m_gains{Gains{1.0F, 1.0F}};
  std::atomic<RenderedAudioSink*> m_sink{nullptr};
  std::atomic<int> m_outputRate{0};

  // The callback's own.
  RingReader m_reader{m_playback};
  float m_level = 1.0F; ///< the level gain applied now
  /** What the sink is given, for an output that applies the gains itself. */
  std::array<float, kTakeFrames * FrameRing::kChannels> m_tap{};

  // The user-interface thread's own.
  EventLoop* m_loop = nullptr;
  Observers<const PlayerEvent&> m_observers;
  std::unique_ptr<Posts> m_posts; ///< what this player posts on m_loop; none without one
  std::uint64_t m_watch = 0;      ///< the watch that counts; older ones do nothing
  QString m_songPath;             ///< the song as Open or SetNext was given it
  bool m_endTold = false;
  std::uint32_t m_numbers = 0;    ///< numbers each Open, Close and next song for the length
  std::uint32_t m_nextNumber = 0; ///< the song to follow, as Playback::follow says it; 0 none
  std::uint32_t m_nextNumbers = 0;
  std::uint32_t m_nextOpen = 0;
  std::int64_t m_nextEstimate = 0;
  QString m_nextPath;
  bool m_leveling = false;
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

  // Shared with the loudness meter's thread only.
  mutable std::mutex m_levelMutex;
  std::map<std::uint32_t, Loudness> m_loudness; ///< by song number

  std::unique_ptr<LoudnessMeter> m_meter; // after what it writes, before the threads that read it
  DecoderThread m_decoder{m_playback};
  // Last, so that it is destroyed first: the callback stops before what it reads goes.
  std::unique_ptr<AudioOutput> m_output;
};

} // namespace platform

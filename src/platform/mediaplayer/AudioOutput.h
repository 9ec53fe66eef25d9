#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

/** What the player has rendered up to some frame: Playback::rendered and Playback::followed as they stood. */
struct RenderMark {
  std::uint64_t rendered = 0;
  std::uint32_t followed = 0;
};

/**
 * What an output plays: the player's side of it, called on the output's own thread (or, for the
 * quick orders of a sound server's output, on the thread that gives them, under the output's lock),
 * never two at a time. Neither call blocks, locks or allocates.
 */
class AudioSource {
public:
  AudioSource() = default;
  virtual ~AudioSource() = default;
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  /**
   * Fills all `frames` frames of `out` (interleaved stereo), with silence where nothing is to play,
   * after volume, balance and mute: for a device that takes buffers of its own size.
   */
  virtual void Fill(float* out, std::size_t frames) noexcept = 0;

  struct Taken {
    std::size_t frames = 0; ///< frames written to `out`
    /** Nothing, or less than asked, was there, but more is to come while playing goes on: ask again soon. */
    bool waiting = false;
    RenderMark mark; ///< what was rendered once these frames were taken
  };

  /**
   * Takes up to `frames` (at most kTakeFrames) decoded frames into `out` as they are there, without
   * volume, balance and mute, which the output applies itself; gives the rendered-audio sink the
   * same frames with the gains applied. For an output that queues what it is given.
   */
  virtual Taken Take(float* out, std::size_t frames) noexcept = 0;

  static constexpr std::size_t kTakeFrames = 1024;
};

/**
 * Where the player's sound goes: a device or a sound server. Made, started and given orders on the
 * user-interface thread; it calls its source on a thread of its own.
 */
class AudioOutput {
public:
  AudioOutput() = default;
  virtual ~AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  /**
   * Makes sure the output plays at `rate` frames a second. A running output at that rate is kept, so
   * that consecutive songs of the same rate play on without a gap; another rate reopens it. Returns
   * false, after one line on standard error, when it could not be opened.
   */
  virtual bool Start(int rate) = 0;
  /** Stops the output; once it returns, the source is not called any more. */
  virtual void Close() = 0;
  /** Whether what is played goes nowhere (SDL's dummy driver). */
  virtual bool Silent() const = 0;

  /** Whether the output applies volume, balance and mute itself (SetGains) and takes with Take. */
  virtual bool GainsOnServer() const { return false; }
  /** The linear gains of the two channels, 0 for mute, for an output that applies them. */
  virtual void SetGains(float /*left*/, float /*right*/) {}
  /** What the output holds queued is stale: it goes, unheard. */
  virtual void Flush() {}
  /** Nothing is to be played until Resume: the output holds what it has and stops asking. */
  virtual void Hold() {}
  /** Playing goes on: the output asks its source again. */
  virtual void Resume() {}
  /**
   * What is heard now, for an output that queues ahead: the mark of the last frames taken that have
   * been heard, or nothing when none of what was taken since the last Flush has been. An output that
   * does not queue ahead (whose heard is its rendered) returns nothing and says so by Queues.
   */
  virtual std::optional<RenderMark> Heard() const { return std::nullopt; }
  virtual bool Queues() const { return false; }
  /** Whether the output failed for good since it started (the sound server went away). */
  virtual bool Failed() const { return false; }
};

} // namespace platform

#pragma once

#include <QString>

#include <cstdint>

/**
 * The media player control behind MediaPlayer1: plays one MP3 file at a time.
 *
 * All calls come from the user-interface thread. None of them blocks for long, throws or reports an
 * error to the caller, except Open, which says whether the file could be played.
 */
class MediaPlayer {
public:
  /** PlayState values. */
  static constexpr int kStopped = 0;
  static constexpr int kPaused = 1;
  static constexpr int kPlaying = 2;

  MediaPlayer() = default;
  virtual ~MediaPlayer() = default;
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  /**
   * Stops what plays, opens `path` and starts playing it at once; returns quickly whatever the
   * file's size (the exact length is measured while it plays, and is there within a second).
   * A name that does not exist as given is looked up in its directory without regard to case.
   * Returns false when the file cannot be opened or holds no decodable audio; the player is then
   * stopped, with PlayState 0 and Duration 0.
   */
  virtual bool Open(const QString& path) = 0;

  /** Resumes a paused file; restarts one that has played to its end; does nothing while playing. */
  virtual void Play() = 0;
  /** Holds playback at the current position. */
  virtual void Pause() = 0;
  /** Ends playback; the file stays open and a later Play starts it from the beginning. */
  virtual void Stop() = 0;

  /** 0 when nothing plays or is paused (also after the end of the file), 1 paused, 2 playing. */
  virtual int PlayState() const = 0;

  /**
   * While on, the open song runs from its end straight into its start without a gap and without
   * anyone calling Play, and PlayState stays 2 through the seam; the switch counts at the moment the
   * end is played, so turning it off before then lets the song end. Stop turns it off. The loop
   * timer keeps it equal to its own state (enabled and not held). A player with no repeat of its
   * own ignores it: the timer's Play then starts an ended song again.
   */
  virtual void SetRepeat(bool repeat) { static_cast<void>(repeat); }

  /** Attenuation in hundredths of a decibel: 0 full volume, -2500 is 25 dB quieter. */
  virtual void SetVolume(std::int32_t hundredthsOfDb) = 0;
  virtual std::int32_t Volume() const = 0;
  /** Negative attenuates the right channel by that many hundredths of a dB, positive the left. */
  virtual void SetBalance(std::int32_t hundredthsOfDb) = 0;
  virtual std::int32_t Balance() const = 0;
  /** Silences the output without stopping playback; the position goes on. */
  virtual void SetMute(bool mute) = 0;
  virtual bool Mute() const = 0;
  /**
   * Whether what it plays is heard nowhere because there is no sound device: the output only keeps
   * the time. A player that cannot tell says false.
   */
  virtual bool Silent() const { return false; }

  /** Length of the open file in seconds; 0 when nothing is open. */
  virtual double Duration() const = 0;
  /** Play position in seconds. */
  virtual double CurrentPosition() const = 0;
  /** Moves playback to `seconds`, clamped to the file. */
  virtual void SetCurrentPosition(double seconds) = 0;
};

#pragma once

#include "interfaces/Subscription.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

/** A song's measured loudness and the gain that leveling gives it. */
struct SongLevel {
  double lufs = 0.0;   ///< integrated loudness, EBU R128
  double gainDb = 0.0; ///< what leveling adds (or, below 0, takes away)
};

/** What a player tells its subscribers. */
struct PlayerEvent {
  enum class Kind {
    Opened, ///< a song began to be heard: opened by Open, or followed the last one (SetNext)
    Ended,  ///< the song played to its end and stopped; not at a repeat's seam, nor when one followed
  };
  Kind kind = Kind::Opened;
  /** The song's path, as it was given to Open or SetNext. */
  QString path;
  /** Opened only: the song followed the one before by itself, as SetNext asked, without Open. */
  bool followed = false;
};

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

  /**
   * Names the song that follows the open one when it ends, gaplessly where the player can (the
   * decoder runs from the end of one into the start of the next); empty text: none. Counts as it
   * stands when the end is played, as the repeat does, and the repeat goes first. Open, and the
   * following itself, clear it. Returns false, and nothing follows, when the player cannot follow
   * with this file (it cannot be opened, or differs in a way the player cannot join without a gap):
   * the caller then opens it when the song has ended. A player that cannot follow returns false.
   */
  virtual bool SetNext(const QString& path)
  {
    static_cast<void>(path);
    return false;
  }

  /**
   * Subscribes `observer` to the player's events, delivered on the event loop's thread, always
   * posted (never from inside a call on the player, nor from one of its own threads).
   */
  virtual platform::Subscription Subscribe(std::function<void(const PlayerEvent&)> observer) = 0;

  /**
   * The length in seconds of the file at `path` as the player would play it, known without playing
   * it (an estimate for a file that does not say its length); 0 when it cannot be opened.
   */
  virtual double LengthOf(const QString& path) const = 0;

  /**
   * Loudness matching: while on, each song is brought to one loudness, its gain applied with the
   * volume, the balance and the mute; a song not yet measured starts at once and its gain follows
   * in a smooth ramp. Off, the sound is exactly as without it.
   */
  virtual void SetLeveling(bool on) = 0;
  virtual bool Leveling() const = 0;
  /** The open song's loudness and gain once measured (leveling on); nothing before, or while off. */
  virtual std::optional<SongLevel> Level() const = 0;

  /**
   * Crossfades: while above 0, a song that follows another by SetNext comes in over the last
   * `seconds` of the one before, the two mixed with equal-power curves; 0 joins them without a gap.
   */
  virtual void SetFade(double seconds) = 0;
  virtual double Fade() const = 0;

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

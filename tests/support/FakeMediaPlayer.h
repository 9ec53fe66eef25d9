#pragma once

#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

/**
 * A media player on the virtual clock: a file plays for its length in virtual seconds. A file can
 * be opened when it exists on disk (looked up without regard to case) and is not marked broken.
 *
 * It models the real player's decoder thread: while the repeat is on, a song that reaches its end
 * goes on from its start by itself, at that very moment, however long ago anyone called it; the
 * switch counts as it stands when the end comes (SetRepeat first lets the time before it pass with
 * the switch as it was). With the repeat off the song ends and PlayState reads 0 until Play.
 */
class FakeMediaPlayer final : public MediaPlayer {
public:
  explicit FakeMediaPlayer(platform::EventLoop& loop);

  bool Open(const QString& path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  int PlayState() const override;
  void SetRepeat(bool repeat) override;
  bool Repeat() const { return m_repeat; }
  /** Plays as a player with no repeat of its own: SetRepeat is ignored and every end stops the song. */
  void SetWithoutRepeat(bool without) { m_withoutRepeat = without; }
  bool SetNext(const QString& path) override;
  /** The path that SetNext gave last and that has not followed yet; empty when none. */
  const QString& Next() const { return m_next.path; }
  platform::Subscription Subscribe(std::function<void(const PlayerEvent&)> observer) override;
  double LengthOf(const QString& path) const override;
  void SetLeveling(bool on) override { m_leveling = on; }
  /** Kept, not heard: a following song starts at the end of the one before, as without a fade. */
  void SetFade(double seconds) override { m_fade = seconds; }
  double Fade() const override { return m_fade; }
  bool Leveling() const override { return m_leveling; }
  /** The level of the open song as SetSongLevel gave it, measured at once; nothing while off. */
  std::optional<SongLevel> Level() const override;
  /** What a file of this name measures (without directory, any case); unmeasured otherwise. */
  void SetSongLevel(const QString& fileName, SongLevel level) { m_levels.insert(fileName.toLower(), level); }
  void SetVolume(std::int32_t value) override { m_volume = value; }
  std::int32_t Volume() const override { return m_volume; }
  void SetBalance(std::int32_t value) override { m_balance = value; }
  std::int32_t Balance() const override { return m_balance; }
  void SetMute(bool mute) override { m_mute = mute; }
  bool Mute() const override { return m_mute; }
  bool Silent() const override { return m_silent; }
  /** Plays as on a machine without a sound device. */
  void SetSilent(bool silent) { m_silent = silent; }
  double Duration() const override { return m_duration; }
  double CurrentPosition() const override;
  void SetCurrentPosition(double seconds) override;

  /** The length a file of this name (without directory, any case) reports; the default otherwise. */
  void SetLength(const QString& fileName, double seconds) { m_lengths.insert(fileName.toLower(), seconds); }
  void SetDefaultLength(double seconds) { m_defaultLength = seconds; }
  /** Files of this name fail to open. */
  void MarkBroken(const QString& fileName) { m_broken.insert(fileName.toLower()); }
  /** Files of this name open, but cannot follow another song without a gap: SetNext refuses them. */
  void MarkUnjoinable(const QString& fileName) { m_unjoinable.insert(fileName.toLower()); }

  /** Every path passed to Open, in order. */
  const QStringList& Opened() const { return m_opened; }
  /** The file that is open, as resolved on disk; empty when none. */
  const QString& OpenFile() const { return m_file; }
  /** How often the open file started again from the beginning after its end, either way. */
  int Restarts() const { return m_restarts + m_seamless; }
  /** Of those, how many ran from the end straight into the start (the player's own repeat). */
  int SeamlessRepeats() const { return m_seamless; }
  /** How often a song came to its end and stopped (PlayState 0) while the file stayed open. */
  int Ends() const { return m_ends; }
  int PlayCalls() const { return m_playCalls; }
  /** How often a song followed the one before by itself (SetNext). */
  int Follows() const { return m_follows; }

private:
  enum class State { Closed, Stopped, Paused, Playing };
  struct Following {
    QString path; // as given
    QString file; // as resolved on disk
    double length = 0.0;
  };

  void Settle() const; // a file that has played to its end is stopped, or the next one follows
  /** Looks again when the song that plays can next end, so that its events come at that moment. */
  void Watch() const;
  void Post(PlayerEvent::Kind kind, const QString& path, bool followed) const;
  /** The file `path` names, as resolved on disk, when it can be opened; empty otherwise. */
  QString Playable(const QString& path) const;

  platform::EventLoop& m_loop;
  mutable State m_state = State::Closed;
  mutable QString m_file;
  mutable QString m_path; // the open song as it was given
  mutable Following m_next;
  mutable double m_duration = 0.0;
  mutable double m_position = 0.0; // while playing: the position at m_since
  mutable double m_since = 0.0;
  std::int32_t m_volume = 0;
  std::int32_t m_balance = 0;
  bool m_mute = false;
  bool m_silent = false;
  QHash<QString, double> m_lengths;
  QSet<QString> m_broken;
  QSet<QString> m_unjoinable;
  QHash<QString, SongLevel> m_levels;
  bool m_leveling = false;
  double m_fade = 0.0;
  double m_defaultLength = 215.3469;
  QStringList m_opened;
  mutable int m_restarts = 0;
  mutable int m_seamless = 0;
  mutable int m_ends = 0;
  bool m_repeat = false;
  bool m_withoutRepeat = false;
  int m_playCalls = 0;
  mutable int m_follows = 0;
  mutable std::uint64_t m_watch = 0; // the watch that counts; older ones do nothing
  mutable platform::Observers<const PlayerEvent&> m_observers;
  mutable platform::Posts m_posts{m_loop}; // what it posts ends with it
};

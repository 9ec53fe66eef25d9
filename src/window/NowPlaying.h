#pragma once

// What plays, as the desktop's windows show it: from the player itself, never from the room.

#include "interfaces/MediaPlayer.h"

#include <QString>

/**
 * The player as the desktop shows it: every call goes to the real player, and the file that the
 * last successful Open started is kept, so that the windows can say what plays without reading the
 * room.
 */
class WatchedPlayer final : public MediaPlayer {
public:
  explicit WatchedPlayer(MediaPlayer& player) : m_player(player) {}

  /** The file the last successful Open started; empty before one, and after one that failed. */
  const QString& OpenFile() const { return m_file; }

  bool Open(const QString& path) override
  {
    const bool opened = m_player.Open(path);
    m_file = opened ? path : QString();
    return opened;
  }
  void Play() override { m_player.Play(); }
  void Pause() override { m_player.Pause(); }
  void Stop() override { m_player.Stop(); }
  int PlayState() const override { return m_player.PlayState(); }
  void SetRepeat(bool repeat) override { m_player.SetRepeat(repeat); }
  void SetVolume(std::int32_t hundredthsOfDb) override { m_player.SetVolume(hundredthsOfDb); }
  std::int32_t Volume() const override { return m_player.Volume(); }
  void SetBalance(std::int32_t hundredthsOfDb) override { m_player.SetBalance(hundredthsOfDb); }
  std::int32_t Balance() const override { return m_player.Balance(); }
  void SetMute(bool mute) override { m_player.SetMute(mute); }
  bool Mute() const override { return m_player.Mute(); }
  double Duration() const override { return m_player.Duration(); }
  double CurrentPosition() const override { return m_player.CurrentPosition(); }
  void SetCurrentPosition(double seconds) override { m_player.SetCurrentPosition(seconds); }

private:
  MediaPlayer& m_player;
  QString m_file;
};

/**
 * One line of what the player does now: "Playing: NAME  01:23 / 03:35" or "Paused: ...", NAME being
 * the file's name without its extension; empty while nothing plays or is paused.
 */
QString NowPlayingText(const WatchedPlayer& player);

#pragma once

// What plays, as the desktop's windows show it: from the player itself, never from the room.

#include "interfaces/ForwardingPlayer.h"

#include <QString>

/**
 * The player as the desktop shows it: every call goes to the real player, and the file that the
 * last successful Open started is kept, so that the windows can say what plays without reading the
 * room.
 */
class WatchedPlayer final : public ForwardingPlayer {
public:
  explicit WatchedPlayer(MediaPlayer& player) : ForwardingPlayer(player) {}

  /** The file the last successful Open started; empty before one, and after one that failed. */
  const QString& OpenFile() const { return m_file; }

  bool Open(const QString& path) override
  {
    const bool opened = ForwardingPlayer::Open(path);
    m_file = opened ? path : QString();
    return opened;
  }

private:
  QString m_file;
};

/**
 * One line of what the player does now: "Playing: NAME  01:23 / 03:35" or "Paused: ...", NAME being
 * the file's name without its extension; empty while nothing plays or is paused.
 */
QString NowPlayingText(const WatchedPlayer& player);

/** "no sound device: playing silently" while a song plays or is paused and nobody can hear it; else empty. */
QString SoundNotice(const WatchedPlayer& player);

#pragma once

// What plays, as the desktop's windows show it: from the player itself, never from the room.

#include "interfaces/MediaPlayer.h"

#include <QString>

/**
 * The player as the desktop shows it: a subscriber that keeps the file of the song that opened last,
 * so that the windows can say what plays without reading the room.
 */
class WatchedPlayer final {
public:
  explicit WatchedPlayer(MediaPlayer& player)
      : m_player(player), m_opened(player.Subscribe([this](const PlayerEvent& event) {
          if (event.kind == PlayerEvent::Kind::Opened)
            m_file = event.path;
        }))
  {
  }
  WatchedPlayer(const WatchedPlayer&) = delete;
  WatchedPlayer& operator=(const WatchedPlayer&) = delete;

  const MediaPlayer& Player() const { return m_player; }
  /** The file of the song the player said opened last (by Open, or following another); empty before one. */
  const QString& OpenFile() const { return m_file; }

private:
  const MediaPlayer& m_player;
  QString m_file;
  platform::Subscription m_opened; // last: it ends before what its observer writes goes
};

/**
 * One line of what the player does now: "Playing: NAME  01:23 / 03:35" or "Paused: ...", NAME being
 * the file's name without its extension; empty while nothing plays or is paused.
 */
QString NowPlayingText(const WatchedPlayer& player);

/** "no sound device: playing silently" while a song plays or is paused and nobody can hear it; else empty. */
QString SoundNotice(const WatchedPlayer& player);

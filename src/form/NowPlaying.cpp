/*
 * Builds the status texts from the watched player's state and its last opened file. Both functions
 * return empty text unless the state is playing or paused.
 */
#include "form/NowPlaying.h"

#include "system/files/NativeName.h"
#include "text/TimeText.h"

#include <QCoreApplication>
#include <QFileInfo>

QString NowPlayingText(const WatchedPlayer& player)
{
  const MediaPlayer& playing = player.Player();
  const int state = playing.PlayState();
  if (player.OpenFile().isEmpty() || (state != MediaPlayer::kPlaying && state != MediaPlayer::kPaused))
    return QString();
  // Only the last extension goes: "a.b.mp3" becomes "a.b".
  const QString name = platform::ShownFileName(QFileInfo(player.OpenFile()).completeBaseName());
  const QString doing = state == MediaPlayer::kPlaying ? QCoreApplication::translate("NowPlaying", "Playing")
                                                       : QCoreApplication::translate("NowPlaying", "Paused");
  // One call fills in all four values together, so a "%1" inside a file name is not taken for a
  // placeholder.
  return QStringLiteral("%1: %2  %3 / %4").arg(doing, name, PositionText(playing), DurationText(playing));
}

QString SoundNotice(const WatchedPlayer& player)
{
  const int state = player.Player().PlayState();
  if (!player.Player().Silent() || (state != MediaPlayer::kPlaying && state != MediaPlayer::kPaused))
    return QString();
  return QCoreApplication::translate("NowPlaying", "no sound device: playing silently");
}

#pragma once

#include "interfaces/Subscription.h"

#include <QStringList>

class MediaPlayer;
namespace stream {
class IcecastStream;
}

/**
 * Gives the stream the title of each song as it begins to be heard: the song's name as the "now
 * playing" line shows it. A subscriber of the player: every song start (a ".play", a choice, a
 * double-click, ".random", ".rnd", ".loop", a song of the queue) is an "opened", while a repeat only
 * plays the song again, so a repeated song is titled once, when the repeating begins.
 */
class TitledPlayer final {
public:
  /**
   * `stream` may be null: then nothing is titled. `extensions`: those of the files that `player`
   * plays, cut off the titles as the replies cut them off the names.
   */
  TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream, QStringList extensions);

private:
  QStringList m_extensions;
  platform::Subscription m_opened; // last: it ends before what its observer reads goes
};

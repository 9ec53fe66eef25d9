#pragma once

#include "interfaces/Subscription.h"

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
  /** `stream` may be null: then nothing is titled. */
  TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream);

private:
  platform::Subscription m_opened;
};

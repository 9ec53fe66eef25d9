#pragma once

#include "interfaces/ForwardingPlayer.h"
#include "interfaces/Subscription.h"

#include <QStringList>

namespace stream {
class IcecastStream;
}

/**
 * The player as the form sees it when tunzel streams: every call goes to the real player. Each song
 * that the player says opened (by Open, or following the one before from the queue) gives the stream
 * its title, "ARTIST - TITLE" from its tags or its file's name (`stream::SongTitle`); a stop, or a
 * song that cannot be opened, gives it the station's name again. A repeat only plays the song again,
 * so a repeated song is titled once, when the repeating begins.
 */
class TitledPlayer final : public ForwardingPlayer {
public:
  /**
   * `stream` may be null: then this is the player alone. `extensions`: those of the files that
   * `player` plays, cut off the titles as the replies cut them off the names.
   */
  TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream, QStringList extensions);

  bool Open(const QString& path) override;
  void Stop() override;

private:
  stream::IcecastStream* m_stream;
  QStringList m_extensions;
  platform::Subscription m_opened; // last: it ends before what its observer reads goes
};

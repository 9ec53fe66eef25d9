#pragma once

#include "interfaces/ForwardingPlayer.h"

#include <QStringList>

#include <utility>

namespace stream {
class IcecastStream;
}

/**
 * The player as the form sees it when tunzel streams: every call goes to the real player, and each
 * song that opens gives the stream its title, "ARTIST - TITLE" from its tags or its file's name
 * (`stream::SongTitle`); a stop, or a song that cannot be opened, gives it the station's name again.
 * Every song start (a ".play", a choice, a double-click, ".random", ".rnd", ".loop") opens the song,
 * while a repeat only plays it again, so a repeated song is titled once, when the repeating begins.
 */
class TitledPlayer final : public ForwardingPlayer {
public:
  /**
   * `stream` may be null: then this is the player alone. `extensions`: those of the files that
   * `player` plays, cut off the titles as the replies cut them off the names.
   */
  TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream, QStringList extensions)
      : ForwardingPlayer(player), m_stream(stream), m_extensions(std::move(extensions))
  {
  }

  bool Open(const QString& path) override;
  void Stop() override;

private:
  stream::IcecastStream* m_stream;
  QStringList m_extensions;
};

#include "app/TitledPlayer.h"

#include "commands/songs/SongLookup.h"
#include "interfaces/MediaPlayer.h"
#include "platform/stream/IcecastStream.h"

#include <QFileInfo>

TitledPlayer::TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream)
{
  if (stream == nullptr)
    return;
  m_opened = player.Subscribe([stream](const PlayerEvent& event) {
    // The blocks open the song by the very name they announce, so its file name is the title.
    if (event.kind == PlayerEvent::Kind::Opened)
      stream->SetTitle(DisplayName(QFileInfo(event.path).fileName()));
  });
}

#include "app/TitledPlayer.h"

#include "commands/songs/SongLookup.h"
#include "interfaces/MediaPlayer.h"
#include "platform/stream/IcecastStream.h"

#include <QFileInfo>

#include <utility>

TitledPlayer::TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream, QStringList extensions)
    : m_extensions(std::move(extensions))
{
  if (stream == nullptr)
    return;
  m_opened = player.Subscribe([this, stream](const PlayerEvent& event) {
    // The blocks open the song by the very name they announce, so its file name is the title.
    if (event.kind == PlayerEvent::Kind::Opened)
      stream->SetTitle(DisplayName(m_extensions, QFileInfo(event.path).fileName()));
  });
}

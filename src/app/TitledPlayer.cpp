#include "app/TitledPlayer.h"

#include "commands/songs/SongLookup.h"
#include "platform/stream/IcecastStream.h"

#include <QFileInfo>

bool TitledPlayer::Open(const QString& path)
{
  const bool opened = ForwardingPlayer::Open(path);
  // The blocks open the song by the very name they announce, so its file name is the title.
  if (opened && m_stream)
    m_stream->SetTitle(DisplayName(m_extensions, QFileInfo(path).fileName()));
  return opened;
}

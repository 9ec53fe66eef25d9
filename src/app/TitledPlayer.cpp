#include "app/TitledPlayer.h"

#include "platform/stream/IcecastStream.h"
#include "platform/stream/SongTitle.h"

bool TitledPlayer::Open(const QString& path)
{
  const bool opened = ForwardingPlayer::Open(path);
  if (m_stream) {
    if (opened)
      m_stream->SetTitle(stream::SongTitle(path, m_extensions));
    else
      m_stream->SetStationTitle();
  }
  return opened;
}

void TitledPlayer::Stop()
{
  ForwardingPlayer::Stop();
  if (m_stream)
    m_stream->SetStationTitle();
}

#include "app/TitledPlayer.h"

#include "platform/stream/IcecastStream.h"
#include "platform/stream/SongTitle.h"

#include <utility>

TitledPlayer::TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream, QStringList extensions)
    : ForwardingPlayer(player), m_stream(stream), m_extensions(std::move(extensions))
{
  if (m_stream == nullptr)
    return;
  m_opened = player.Subscribe([this](const PlayerEvent& event) {
    if (event.kind == PlayerEvent::Kind::Opened)
      m_stream->SetTitle(stream::SongTitle(event.path, m_extensions));
  });
}

bool TitledPlayer::Open(const QString& path)
{
  const bool opened = ForwardingPlayer::Open(path);
  // A song that opened is titled when the player says so, as one that follows from the queue is.
  if (m_stream && !opened)
    m_stream->SetStationTitle();
  return opened;
}

void TitledPlayer::Stop()
{
  ForwardingPlayer::Stop();
  if (m_stream)
    m_stream->SetStationTitle();
}

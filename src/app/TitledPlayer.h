#pragma once

#include "interfaces/MediaPlayer.h"

namespace stream {
class IcecastStream;
}

/**
 * The player as the form sees it when tunzel streams: every call goes to the real player, and each
 * song that opens gives the stream its title, the song's name as the "now playing" line shows it.
 * Every song start (a ".play", a choice, a double-click, ".random", ".rnd", ".loop") opens the song,
 * while a repeat only plays it again, so a repeated song is titled once, when the repeating begins.
 * Every call of MediaPlayer is forwarded here, the ones with a default body too.
 */
class TitledPlayer final : public MediaPlayer {
public:
  /** `stream` may be null: then this is the player alone. */
  TitledPlayer(MediaPlayer& player, stream::IcecastStream* stream) : m_player(player), m_stream(stream) {}

  bool Open(const QString& path) override;
  void Play() override { m_player.Play(); }
  void Pause() override { m_player.Pause(); }
  void Stop() override { m_player.Stop(); }
  int PlayState() const override { return m_player.PlayState(); }
  void SetRepeat(bool repeat) override { m_player.SetRepeat(repeat); }

  void SetVolume(std::int32_t hundredthsOfDb) override { m_player.SetVolume(hundredthsOfDb); }
  std::int32_t Volume() const override { return m_player.Volume(); }
  void SetBalance(std::int32_t hundredthsOfDb) override { m_player.SetBalance(hundredthsOfDb); }
  std::int32_t Balance() const override { return m_player.Balance(); }
  void SetMute(bool mute) override { m_player.SetMute(mute); }
  bool Mute() const override { return m_player.Mute(); }

  double Duration() const override { return m_player.Duration(); }
  double CurrentPosition() const override { return m_player.CurrentPosition(); }
  void SetCurrentPosition(double seconds) override { m_player.SetCurrentPosition(seconds); }

private:
  MediaPlayer& m_player;
  stream::IcecastStream* m_stream;
};

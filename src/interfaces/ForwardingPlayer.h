#pragma once

#include "interfaces/MediaPlayer.h"

#include <utility>

/**
 * A player that hands every call to another one: the base of a player that adds to a call or two
 * (most often Open) and must pass on all the others, a call that MediaPlayer gains later included,
 * the ones with a default body too.
 */
class ForwardingPlayer : public MediaPlayer {
public:
  explicit ForwardingPlayer(MediaPlayer& player) : m_player(player) {}

  bool Open(const QString& path) override { return m_player.Open(path); }
  void Play() override { m_player.Play(); }
  void Pause() override { m_player.Pause(); }
  void Stop() override { m_player.Stop(); }
  int PlayState() const override { return m_player.PlayState(); }
  void SetRepeat(bool repeat) override { m_player.SetRepeat(repeat); }
  bool SetNext(const QString& path) override { return m_player.SetNext(path); }
  platform::Subscription Subscribe(std::function<void(const PlayerEvent&)> observer) override
  {
    return m_player.Subscribe(std::move(observer));
  }
  double LengthOf(const QString& path) const override { return m_player.LengthOf(path); }
  void SetLeveling(bool on) override { m_player.SetLeveling(on); }
  void SetFade(double seconds) override { m_player.SetFade(seconds); }
  double Fade() const override { return m_player.Fade(); }
  bool Leveling() const override { return m_player.Leveling(); }
  std::optional<SongLevel> Level() const override { return m_player.Level(); }

  void SetVolume(std::int32_t hundredthsOfDb) override { m_player.SetVolume(hundredthsOfDb); }
  std::int32_t Volume() const override { return m_player.Volume(); }
  void SetBalance(std::int32_t hundredthsOfDb) override { m_player.SetBalance(hundredthsOfDb); }
  std::int32_t Balance() const override { return m_player.Balance(); }
  void SetMute(bool mute) override { m_player.SetMute(mute); }
  bool Mute() const override { return m_player.Mute(); }
  bool Silent() const override { return m_player.Silent(); }

  double Duration() const override { return m_player.Duration(); }
  double CurrentPosition() const override { return m_player.CurrentPosition(); }
  void SetCurrentPosition(double seconds) override { m_player.SetCurrentPosition(seconds); }

private:
  MediaPlayer& m_player;
};

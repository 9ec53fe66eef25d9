#pragma once

#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/events/QtEventLoop.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "platform/settings/Settings.h"
#include "platform/win32/WindowTree.h"
#include "window/Form1.h"

#include <QTemporaryDir>

#include <functional>

namespace bench {

/**
 * The real player, with a hook that runs as Open begins: a benchmark types a line there, so that the
 * line arrives while the song opens, as a line from the room would.
 */
class HookedPlayer final : public MediaPlayer {
public:
  bool Open(const QString& path) override
  {
    if (onOpen)
      onOpen();
    return m_player.Open(path);
  }
  void Play() override { m_player.Play(); }
  void Pause() override { m_player.Pause(); }
  void Stop() override { m_player.Stop(); }
  int PlayState() const override { return m_player.PlayState(); }
  void SetRepeat(bool repeat) override { m_player.SetRepeat(repeat); }
  void SetVolume(std::int32_t value) override { m_player.SetVolume(value); }
  std::int32_t Volume() const override { return m_player.Volume(); }
  void SetBalance(std::int32_t value) override { m_player.SetBalance(value); }
  std::int32_t Balance() const override { return m_player.Balance(); }
  void SetMute(bool mute) override { m_player.SetMute(mute); }
  bool Mute() const override { return m_player.Mute(); }
  double Duration() const override { return m_player.Duration(); }
  double CurrentPosition() const override { return m_player.CurrentPosition(); }
  void SetCurrentPosition(double seconds) override { m_player.SetCurrentPosition(seconds); }

  std::function<void()> onOpen;

private:
  platform::Mpg123Player m_player;
};

/**
 * tunzel put together as the console run does, on the real Qt loop, the real chat client with its
 * local room, the three chat monitors and the real player, in command mode; only the terminal is
 * missing. Needs a QCoreApplication.
 */
class Rig {
public:
  static inline const QString kOwner = QStringLiteral("owner");

  Rig();
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  QTemporaryDir config;
  platform::QtEventLoop loop;
  win32::WindowTree desktop;
  aolclient::LocalRoom room{loop};
  aolclient::ChatClient client{desktop, room};
  chatscan::ChatScanner chat1{loop, client};
  chatscan::ChatScanner chat2{loop, client};
  chatscan::ChatScanner chat3{loop, client};
  HookedPlayer player;
  platform::Settings settings{config.path() + QStringLiteral("/tunzel/tunzel.ini")};
  Form1 form{loop, settings, player, chat1, chat2, chat3};
};

} // namespace bench

#pragma once

#include "form/Form1.h"
#include "interfaces/ForwardingPlayer.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "system/events/QtEventLoop.h"
#include "system/settings/Settings.h"
#include "system/win32/WindowTree.h"

#include <QTemporaryDir>

#include <functional>

namespace bench {

/**
 * The real player, with a hook that runs as Open begins: a benchmark types a line there, so that the
 * line arrives while the song opens, as a line from the room would.
 */
/** The real player, a base of its own so that it is made before the player that forwards to it. */
struct OwnedPlayer {
  platform::Mpg123Player player;
};

class HookedPlayer final : private OwnedPlayer, public ForwardingPlayer {
public:
  HookedPlayer() : ForwardingPlayer(player) {}

  /** The real player underneath, for what only it has (its rendered sink). */
  platform::Mpg123Player& Real() { return player; }

  bool Open(const QString& path) override
  {
    if (onOpen)
      onOpen();
    return ForwardingPlayer::Open(path);
  }

  std::function<void()> onOpen;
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
  Form1 form{loop, settings, player, chat1, chat2, chat3, platform::Mpg123Player::PlayableExtensions()};
};

} // namespace bench

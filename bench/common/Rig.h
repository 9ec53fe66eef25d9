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

namespace bench {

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
  aolclient::LocalRoom room {loop};
  aolclient::ChatClient client {desktop, room};
  chatscan::ChatScanner chat1 {loop, client};
  chatscan::ChatScanner chat2 {loop, client};
  chatscan::ChatScanner chat3 {loop, client};
  platform::Mpg123Player player;
  platform::Settings settings {config.path() + QStringLiteral("/tunzel/tunzel.ini")};
  Form1 form {loop, settings, player, chat1, chat2, chat3};
};

} // namespace bench

#pragma once

#include "engine/Startup.h"
#include "form/Form1.h"
#include "form/InstanceLock.h"
#include "interfaces/EventLoop.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "support/FakeMediaPlayer.h"
#include "system/settings/Settings.h"
#include "system/win32/WindowTree.h"

#include <QStringList>
#include <QTemporaryDir>

#include <utility>

/**
 * Makes the folder `dir` with these files in it (empty; a name that ends in '/' a folder); the test
 * fails when one cannot be made.
 */
void MakeFiles(const QString& dir, const QStringList& files);

/**
 * tunzel's own parts as every test world holds them, on the room backend `Room` that the world
 * chooses (made from the arguments the world gives): the real window tree, the chat client on that
 * room, the three chat monitors, the fake player, the settings and the instance lock in a folder of
 * their own, and the form with its handlers connected. A world derives from it and adds how its
 * tests type and read; what it keeps of the room goes before these parts do.
 */
template <typename Room>
class TunzelParts {
public:
  static inline const QString kOwner = QStringLiteral("Owner");
  static inline const QString kHomepage = QStringLiteral("https://example.org/tunzel");

  template <typename... RoomArguments>
  explicit TunzelParts(platform::EventLoop& loop, RoomArguments&&... roomArguments)
      : room(std::forward<RoomArguments>(roomArguments)...), client{desktop, room}, chat1{loop, client}, chat2{loop,
                                                                                                               client},
        chat3{loop, client}, player{loop}, settings{config.path() + QStringLiteral("/tunzel/tunzel.ini")},
        instance{config.path() + QStringLiteral("/tunzel.lock")},
        form{loop, settings, player, chat1, chat2, chat3, platform::Mpg123Player::PlayableExtensions()}
  {
    form.homepage = kHomepage;
    ConnectHandlers(form);
    form.Unload = [this] {
      ++unloads;
      Form_Unload(form);
    };
  }
  TunzelParts(const TunzelParts&) = delete;
  TunzelParts& operator=(const TunzelParts&) = delete;

  /** Runs the whole startup (load line, help, command mode, remembered directory). */
  bool Load() { return Form_Load(form, instance); }

  /**
   * Makes a directory with these files (empty; a name that ends in '/' a folder), lists it in File1,
   * and returns its path. Each call makes a new directory.
   */
  QString Library(const QStringList& files)
  {
    const QString dir = m_scratch.path() + QStringLiteral("/library%1").arg(++m_libraries);
    MakeFiles(dir, files);
    form.File1.SetPath(dir);
    return dir;
  }
  /** A directory for files of a test's own. */
  QString Scratch() const { return m_scratch.path(); }

  win32::WindowTree desktop;
  Room room;
  aolclient::ChatClient client;
  chatscan::ChatScanner chat1;
  chatscan::ChatScanner chat2;
  chatscan::ChatScanner chat3;
  FakeMediaPlayer player;
  QTemporaryDir config;
  platform::Settings settings;
  InstanceLock instance;
  Form1 form;
  /** How often the form was unloaded. */
  int unloads = 0;

private:
  QTemporaryDir m_scratch;
  int m_libraries = 0;
};

#pragma once

#include "form/Form1.h"
#include "form/InstanceLock.h"
#include "interfaces/Subscription.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "platform/mumble/MumbleRoom.h"
#include "support/FakeMediaPlayer.h"
#include "system/events/QtEventLoop.h"
#include "system/settings/Settings.h"
#include "system/win32/WindowTree.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

/** Waits on the loop, dispatching events, until `done` holds or `seconds` have passed; false then. */
bool WaitFor(platform::QtEventLoop& loop, const std::function<bool()>& done, double seconds = 60.0);

/**
 * tunzel on a real Mumble server: the real window tree, the chat client on a MumbleRoom, the three chat
 * monitors and the form, on the Qt event loop, with the fake player. Its identity and pinned servers
 * live in a folder of its own, which outlives a MumbleRoom made again (`Restart`).
 */
class MumbleWorld {
public:
  static inline const QString kOwner = QStringLiteral("Owner");
  static inline const QString kRoom = QStringLiteral("Music/Lounge");
  static inline const QString kHomepage = QStringLiteral("https://example.org/tunzel");

  /** The settings for kRoom on the server at `port` of 127.0.0.1, keeping the identity in `configDir`. */
  static mumble::MumbleSettings Settings(quint16 port, const QString& configDir);

  MumbleWorld(platform::QtEventLoop& loop, const mumble::MumbleSettings& settings);
  ~MumbleWorld();

  /** Signs the client on as kOwner (the chat client's own start). */
  void Start();
  /** Waits until the client is signed on and stands in the channel `name`; false when it did not. */
  bool InRoom(const QString& name = QStringLiteral("Lounge"), double seconds = 60.0);
  bool Load();
  void Owner(const QString& line);
  bool Reported(const QString& part) const;
  /** Makes a directory with these (empty) files and lists it in File1; its path. */
  QString Library(const QStringList& files);

  platform::QtEventLoop& loop;
  win32::WindowTree desktop;
  mumble::MumbleRoom room;
  aolclient::ChatClient client{desktop, room};
  chatscan::ChatScanner chat1{loop, client};
  chatscan::ChatScanner chat2{loop, client};
  chatscan::ChatScanner chat3{loop, client};
  FakeMediaPlayer player{loop};
  QTemporaryDir config;
  platform::Settings settings{config.path() + QStringLiteral("/tunzel/tunzel.ini")};
  InstanceLock instance{config.path() + QStringLiteral("/tunzel.lock")};
  Form1 form{loop, settings, player, chat1, chat2, chat3, platform::Mpg123Player::PlayableExtensions()};

  struct Line {
    QString speaker;
    QString text;
  };
  std::vector<Line> lines;
  QStringList reports;
  QStringList statuses;

private:
  QTemporaryDir m_scratch;
  platform::Subscription m_lines; // last: it ends before what it uses goes
};

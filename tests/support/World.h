#pragma once

#include "form/Form1.h"
#include "form/InstanceLock.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "support/FakeMediaPlayer.h"
#include "support/QStringPrinter.h"
#include "system/events/VirtualEventLoop.h"
#include "system/settings/Settings.h"
#include "system/win32/WindowTree.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/** A line as the room showed it. */
struct RoomLine {
  QString speaker;
  QString text;
};

/**
 * tunzel in a room, on the virtual clock: the real window tree, the chat client with its local
 * room, the three chat monitors and the form, with the fake player. A test says lines into the room
 * and reads what the room shows afterwards, as a person in the room would.
 */
class World {
public:
  static inline const QString kOwner = QStringLiteral("Owner");
  static inline const QString kRoom = QStringLiteral("tunzel lounge");

  /** `timeOfDay`: the local time at virtual time 0, in seconds since midnight. */
  explicit World(double timeOfDay = 36000.0);
  ~World();

  /** Runs the whole startup (load line, help, command mode, remembered directory). */
  bool Load();
  /** Starts command mode only, without the load line, for tests of single commands. */
  void Listen();

  /** The owner types `line` now and tunzel handles everything until it is idle again. */
  void Owner(const QString& line, double settle = 0.0);
  /** Another member says `line`. */
  void Member(const QString& name, const QString& line, double settle = 0.0);
  /** The owner's line is typed at virtual time `at`, whatever runs then. */
  void OwnerAt(double at, const QString& line);
  void Run(double seconds) { loop.RunFor(seconds); }
  /** Runs until nothing more is due for `quiet` virtual seconds (bounded, for timers that tick). */
  void Settle(double quiet = 5.0) { loop.RunFor(quiet); }

  /** Keeps a test's subscription for the world's life; it ends before the world's parts go. */
  void Keep(platform::Subscription subscription) { m_kept.push_back(std::move(subscription)); }

  /** Every line shown in the room, in order. */
  const std::vector<RoomLine>& Lines() const { return m_lines; }
  /** The owner's lines that are replies (they begin with the reply prefix), without the prefix. */
  QStringList Replies() const;
  /** The owner's lines since the mark, exactly as shown (prefix and all). */
  QStringList OwnerLines() const;
  void ClearLines() { m_lines.clear(); }

  /** Makes a directory with these (empty) files, lists it in File1, and returns its path. */
  QString Library(const QStringList& files);
  /** A directory for files of a test's own. */
  QString Scratch() const { return m_scratch.path(); }

  platform::VirtualEventLoop loop;
  win32::WindowTree desktop;
  aolclient::LocalRoom room{loop};
  aolclient::ChatClient client{desktop, room};
  chatscan::ChatScanner chat1{loop, client};
  chatscan::ChatScanner chat2{loop, client};
  chatscan::ChatScanner chat3{loop, client};
  FakeMediaPlayer player{loop};
  QTemporaryDir config;
  platform::Settings settings{config.path() + QStringLiteral("/tunzel/tunzel.ini")};
  InstanceLock instance{config.path() + QStringLiteral("/tunzel.lock")};
  Form1 form{loop, settings, player, chat1, chat2, chat3, platform::Mpg123Player::PlayableExtensions()};
  int unloads = 0;

private:
  std::vector<RoomLine> m_lines;
  QTemporaryDir m_scratch;
  int m_libraries = 0;
  platform::Subscription m_linesSeen;
  std::vector<platform::Subscription> m_kept;
};

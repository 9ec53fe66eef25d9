#pragma once

#include "app/TitledPlayer.h"
#include "form/Form1.h"
#include "form/InstanceLock.h"
#include "form/NowPlaying.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "platform/mumble/MumbleVoice.h"
#include "platform/stream/IcecastStream.h"
#include "system/events/QtEventLoop.h"
#include "system/win32/WindowTree.h"

#include <functional>
#include <memory>

struct Options;
namespace platform {
class Settings;
}

/**
 * tunzel and the desktop it runs on, as both runs share them: the event loop, the window tree, the
 * chat client signed on in its room, the three chat monitors, the real player and the form, its
 * handlers connected and its unload wired to the shutdown.
 */
struct Program {
  Program(const Options& options, platform::Settings& store);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /**
   * On a chat network, waits (a while) until the client stands in its room, so that the load line
   * finds it. False when a signal came first, or the end of standard input (`watchInput`): the
   * program then ends at once.
   */
  bool WaitForRoom(bool watchInput);

  /**
   * Loads the window: false, having done nothing, when another instance runs (alreadyRunning).
   * Says on standard error how to choose the MP3 directory while none is set.
   */
  bool Load();

  platform::Settings& settings;
  /** The one-instance lock, taken first, before anything signs on or connects anywhere. */
  InstanceLock instance;
  /** Another tunzel of this user runs: this one took no lock, signs on nowhere and streams nothing. */
  bool alreadyRunning = !instance.TryLock();
  platform::QtEventLoop loop;
  win32::WindowTree desktop;
  std::unique_ptr<aolclient::RoomBackend> room;
  /** The room in this process, or null on a chat network. */
  aolclient::LocalRoom* localRoom;
  aolclient::ChatClient client;
  chatscan::ChatScanner chat1{loop, client};
  chatscan::ChatScanner chat2{loop, client};
  chatscan::ChatScanner chat3{loop, client};
  /** The stream to an Icecast mount, or null; it outlives the player that feeds it. */
  // What the stream's thread posts on the loop, dropped with the program.
  platform::Posts streamPosts{loop};
  std::unique_ptr<stream::IcecastStream> icecast;
  /** Shows, on the user-interface thread, why the server refused the stream; set by the run. */
  std::function<void(const QString& line)> onStreamRefusal;
  /** The voice's packets on their way from its thread to the room. */
  platform::Posts voicePosts{loop};
  /** tunzel's voice on a Mumble server, or null; fed before the stream, it outlives the player too. */
  std::unique_ptr<mumble::MumbleVoice> voice;
  platform::Mpg123Player player{loop};
  /** The player the form plays on: the titled player; the stream's titles and what the windows show follow the
   * player's events. */
  TitledPlayer titledPlayer{player, icecast.get(), platform::Mpg123Player::PlayableExtensions()};
  WatchedPlayer watchedPlayer{player};
  /** Lists the files of the extensions that the player plays. */
  Form1 form{loop, settings, titledPlayer, chat1, chat2, chat3, platform::Mpg123Player::PlayableExtensions()};
};

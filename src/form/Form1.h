#pragma once

#include "form/FileList.h"
#include "form/ListBox.h"
#include "form/LoopHold.h"
#include "form/ScrollBar.h"
#include "form/SongQueue.h"
#include "form/Timer.h"
#include "interfaces/Subscription.h"
#include "system/win32/Win32.h"

#include <QString>

#include <functional>
#include <vector>

namespace platform {
class EventLoop;
class Settings;
} // namespace platform
class ChatMonitor;
class MediaPlayer;

/** The top, in twips, of the list that is shown, and of the one put below the visible area. */
constexpr int kShownListTop = 430;
constexpr int kHiddenListTop = 5000;

/** A colour as red, green, blue. */
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

/** A label of the window: its caption, place and size in twips, and its text colour. */
struct Label {
  QString caption;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Rgb foreColor;
  bool visible = true;
  /** Counts the requests to show the window, so that a view also brings it back from an icon. */
  int showRequests = 0;
};

/**
 * The main window's object: it owns every control of the system and the state the command blocks
 * share. It holds no widget; the panel on the screen is a view of it and redraws on Changed().
 */
class Form1 {
public:
  /** `playable`: the extensions of the files that `player` plays (".mp3"), which File1 lists. */
  Form1(platform::EventLoop& eventLoop, platform::Settings& store, MediaPlayer& player, ChatMonitor& chat1,
        ChatMonitor& chat2, ChatMonitor& chat3, QStringList playable);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  platform::EventLoop& loop;
  platform::Settings& settings;

  MediaPlayer& MediaPlayer1;
  ChatMonitor& Chat1; // command mode
  ChatMonitor& Chat2; // selection mode
  ChatMonitor& Chat3; // exit-confirmation mode

  FileList File1;
  ListBox List1;         // the matches of the last song lookup; never shown
  int listedMatches = 0; // the count of the numbered listing that selection mode answers
  ListBox lstcoms;       // the command help
  LoopHold holdloop;     // False at start
  Timer tmrloop;
  SongQueue queue; // the songs that play when the one that plays has ended
  ScrollBar slidetime{0, 100};
  QString txtdir = QStringLiteral("Text1");

  Label Label1; // the title
  Label Label2; // "&files"
  Label Label3; // "&coms"
  Label Label4; // "&ok"
  Label Label5; // the drag strip
  Label Label6; // "loop: off", never shown
  Label Label7; // "e"

  int File1Top = kShownListTop;
  int lstcomsTop = 2040;
  bool visible = true;
  /** Counts the requests to show the window, so that a view also brings it back from an icon. */
  int showRequests = 0;
  /** Window position and size in twips. */
  int left = 0;
  int top = 0;
  int width = 2640;
  int height = 1815;
  /** The primary screen's size in twips. */
  int screenWidth = 1024 * 15;
  int screenHeight = 768 * 15;

  /** The maker's home page, which the announcements link to. */
  QString homepage;
  /** The address listeners open to hear the stream; empty when tunzel streams nowhere. */
  QString listenUrl;
  /** Why the stream is not on the air (the server refused it); empty while it is, or nothing went wrong. */
  QString streamTrouble;
  /** The window's handle in the window tree (0 before it is created). */
  win32::HWND hWnd = 0;

  /** Unloads the window: runs the shutdown and ends the program. Set by the startup. */
  std::function<void()> Unload;
  /**
   * Set once the window has unloaded: from then on no block posts anything more, and a block that
   * was waiting or pumping ends where it is.
   */
  bool unloaded = false;

  /** The queue's subscription to the player's events (commands/player/Queue); ends with the form. */
  platform::Subscription queueFollower;
  /** The loop's subscription to the player's events (commands/player/Looping); ends with the form. */
  platform::Subscription loopFollower;

  /** Calls `observer` each time something the views show changed, while subscribed. */
  platform::Subscription SubscribeChanges(std::function<void()> observer)
  {
    return m_observers.Subscribe(std::move(observer));
  }
  /** Tells the views that something they show changed. */
  void Changed();

private:
  platform::Observers<> m_observers;
};

#include "window/Startup.h"

#include "aol/Bridge.h"
#include "engine/Dispatcher.h"
#include "engine/ExitConfirmation.h"
#include "engine/SongLookup.h"
#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "library/Directory.h"
#include "platform/settings/Settings.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WindowTree.h"
#include "player/Fade.h"
#include "player/Level.h"
#include "player/Looping.h"
#include "player/Queue.h"
#include "player/Transport.h"
#include "window/Announcements.h"
#include "window/Form1.h"
#include "window/InstanceLock.h"
#include "window/Placement.h"
#include "window/Titles.h"

#include <array>
#include <span>

namespace {

// One line for each command the owner can type: every row of the command table, and the words of
// selection mode. A new command gets its line here.
const std::array kHelpLines{
    ".play - play an mp3",
    ".stop - stop current play",
    ".dir - set mp3 directory",
    ".count - counts all the mp3s",
    ".mute - mutes the mp3 sound",
    ".unmute - re-enable mp3 sound",
    ".vol - set the audio volume",
    ".pause - pause the current mp3",
    ".unpause - unpause the current mp3",
    ".random - play a random mp3",
    ".coms - view these commands",
    ".files - view the mp3s you have",
    ".hide - hide the commands/files",
    ".exit - unload the program",
    ".scroll - scroll a select string",
    ".search - count mp3s with strings",
    ".balance left - make balance left",
    ".balance right - make balance right",
    ".balance normal - middle balance",
    ".cancel - cancel multiple mp3s",
    ".loop - loop a selected mp3",
    ".unloop - stops the mp3 loopings",
    ".rnd - plays a random string mp3",
    ".advert - advertise the program",
    ".jump - jumps to a % of an mp3",
    ".refresh - refresh mp3 files",
    ".inf - scroll an mp3's info",
    ".curdir - current mp3 directory",
    ".pr - go to a private room",
    ".listen - the link to hear the stream",
    ".queue - queue an mp3; alone, the queue",
    ".next - play the next mp3 of the queue",
    ".unqueue - unqueue mp3 N; alone, all",
    ".level on - songs at one loudness",
    ".level off - songs at their own loudness",
    ".level - the loudness of the mp3",
    ".fade - crossfade N seconds; alone, how long",
};

/** The own program's id in the window tree. */
constexpr int kOwnProcess = 1;

} // namespace

std::span<const char* const> CommandHelp() { return kHelpLines; }

void ConnectHandlers(Form1& form)
{
  form.Chat1.SetHandler([&form](const QString& who, const QString& what) { Chat1_ChatMsg(form, who, what); });
  form.Chat2.SetHandler([&form](const QString& who, const QString& what) { Chat2_ChatMsg(form, who, what); });
  form.tmrloop.onTimer = [&form] { tmrloop_Timer(form); };
  form.slidetime.onChange = [&form] { slidetime_Change(form); };
  form.Chat3.SetHandler([&form](const QString& who, const QString& what) { Chat3_ChatMsg(form, who, what); });
  FollowQueue(form);
}

bool Form_Load(Form1& form, InstanceLock& instance)
{
  if (!instance.TryLock())
    return false;
  if (form.hWnd == 0 && win32::WindowTree::Current()) {
    form.hWnd = win32::WindowTree::Current()->Create("TunzelPanel", win32::ToAnsi(kWindowTitle), 0, kOwnProcess);
    win32::SetWindowLongA(form.hWnd, win32::GWL_USERDATA, reinterpret_cast<win32::LONG_PTR>(&form));
  }
  StayOnTop(form);
  ChatSend(AnnouncementLine(form, QStringLiteral("load")));
  for (const char* line : kHelpLines)
    form.lstcoms.AddItem(QString::fromUtf8(line));
  form.Chat1.StartScan();
  // Topmost once more: posting the load line typed into the client's windows, which may have
  // raised the client above the panel in the meantime.
  StayOnTop(form);
  form.File1.SetPath(form.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey));
  RestoreLevel(form);
  RestoreFade(form);
  Subclass(form.hWnd, true);
  return true;
}

void Form_Unload(Form1& form)
{
  if (form.unloaded)
    return;
  form.unloaded = true;
  ChatSend(AnnouncementLine(form, QStringLiteral("unload")));
  Subclass(form.hWnd, false);
  // The unload line is the last line: no chat line, tick or song is handled after it. The blocks
  // still waiting see `unloaded` and end where they are, as the loop quits.
  form.Chat1.StopScan();
  form.Chat2.StopScan();
  form.Chat3.StopScan();
  form.tmrloop.SetEnabled(false);
  form.MediaPlayer1.Stop();
  form.Changed();
  form.loop.Quit();
}

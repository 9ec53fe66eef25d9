#include "engine/Startup.h"

#include "commands/library/Directory.h"
#include "commands/player/Fade.h"
#include "commands/player/Level.h"
#include "commands/player/Looping.h"
#include "commands/player/Queue.h"
#include "commands/player/Transport.h"
#include "commands/songs/SongLookup.h"
#include "commands/window/ExitConfirmation.h"
#include "engine/CommandTable.h"
#include "engine/Dispatcher.h"
#include "form/Announcements.h"
#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/InstanceLock.h"
#include "form/Placement.h"
#include "form/Titles.h"
#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/MediaPlayer.h"
#include "system/settings/Settings.h"
#include "system/win32/CodePage.h"
#include "system/win32/WindowTree.h"

#include <array>
#include <span>

namespace {

/** The own program's id in the window tree. */
constexpr int kOwnProcess = 1;

} // namespace

void ConnectHandlers(Form1& form)
{
  form.Chat1.SetHandler([&form](const QString& who, const QString& what) { Chat1_ChatMsg(form, who, what); });
  form.Chat2.SetHandler([&form](const QString& who, const QString& what) { Chat2_ChatMsg(form, who, what); });
  form.tmrloop.onTimer = [&form] { tmrloop_Timer(form); };
  form.holdloop.onChange = [&form] { holdloop_Change(form); };
  form.slidetime.onChange = [&form] { slidetime_Change(form); };
  form.Chat3.SetHandler([&form](const QString& who, const QString& what) { Chat3_ChatMsg(form, who, what); });
  FollowQueue(form);
  FollowLoop(form);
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
  for (const QString& line : CommandHelp())
    form.lstcoms.AddItem(line);
  form.Chat1.StartScan();
  // Topmost once more: posting the load line typed into the client's windows, which may have
  // raised the client above the panel in the meantime.
  StayOnTop(form);
  // Read in the background: the owner's orders are answered meanwhile, from the list as it stands.
  form.File1.Load(form.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey));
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

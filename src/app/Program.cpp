#include "app/Program.h"

#include "app/Options.h"
#include "platform/irc/IrcRoom.h"
#include "library/Directory.h"
#include "platform/settings/Settings.h"
#include "window/Startup.h"

#include <cstdio>

namespace {
/** How long the start waits for the chat network's room, in seconds. */
constexpr double kSignOnWait = 30.0;
} // namespace

Program::Program(const Options& options, platform::Settings& store)
    : settings(store),
      room(options.irc ? irc::MakeIrcRoom(loop, *options.irc)
                       : std::unique_ptr<aolclient::RoomBackend>(std::make_unique<aolclient::LocalRoom>(loop))),
      localRoom(dynamic_cast<aolclient::LocalRoom*>(room.get())), client(desktop, *room)
{
  client.Start(options.screenName, options.room);
  if (options.irc) {
    // A network takes a moment to sign on and enter the room; the load line must find the room.
    const double deadline = loop.Now() + kSignOnWait;
    while (client.RoomWindow() == 0 && loop.Now() < deadline && !loop.Quitting())
      loop.WaitForEvent(deadline);
    if (client.RoomWindow() == 0)
      std::fprintf(stderr, "tunzel: not in the room on the chat network yet; going on, it will be entered when it can\n");
  }
  form.homepage = options.homepage;
  ConnectHandlers(form);
  form.Unload = [this] { Form_Unload(form); };
}

bool Program::Load()
{
  if (!Form_Load(form, instance))
    return false;
  if (settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey).isEmpty())
    std::fprintf(stderr, "tunzel: no MP3 directory is set yet; type .dir /path/to/music in the room to choose one\n");
  return true;
}

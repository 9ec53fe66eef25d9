#include "app/Program.h"

#include "app/Options.h"
#include "library/Directory.h"
#include "platform/settings/Settings.h"
#include "window/Startup.h"

#include <cstdio>

Program::Program(const Options& options, platform::Settings& store) : settings(store)
{
  client.Start(options.screenName, options.room);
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

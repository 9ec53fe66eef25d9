#include "app/Program.h"

#include "app/Options.h"
#include "app/Termination.h"
#include "commands/library/Directory.h"
#include "engine/Startup.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/aolclient/Network.h"
#include "platform/mumble/MumbleRoom.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/settings/Settings.h"

#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/** How long the start waits for the chat network's room, in seconds. */
constexpr double kSignOnWait = 30.0;

/** Standard input, found readable, has ended: nothing is waiting to be read. */
bool InputHasEnded()
{
  int waiting = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0)
    return waiting == 0;
  // A device that cannot say (/dev/null) and is no terminal reads as ended.
  struct stat status {};
  return ::fstat(STDIN_FILENO, &status) == 0 && S_ISCHR(status.st_mode) && !::isatty(STDIN_FILENO);
}

} // namespace

Program::Program(const Options& options, platform::Settings& store)
    : settings(store), room(options.network->MakeRoom(loop)),
      localRoom(dynamic_cast<aolclient::LocalRoom*>(room.get())), client(desktop, *room),
      icecast(options.stream && !alreadyRunning
                  ? std::make_unique<stream::IcecastStream>(
                        options.stream->config,
                        [this](const std::string& line, const std::string& reason) {
                          streamPosts.Post(
                              [this, text = QString::fromStdString(line), why = QString::fromStdString(reason)] {
                                form.streamTrouble = why;
                                if (onStreamRefusal)
                                  onStreamRefusal(text);
                              });
                        },
                        [this] { streamPosts.Post([this] { form.streamTrouble.clear(); }); })
                  : nullptr)
{
  // The library is read on a thread of its own and handed to File1 on the loop.
  form.File1.SetReads(std::make_unique<ThreadedReads>(loop), loop);
  if (icecast) {
    player.SetRenderedSink(icecast.get());
    form.listenUrl = options.stream->listenUrl;
  }
  if (auto* mumbleRoom = dynamic_cast<mumble::MumbleRoom*>(room.get())) {
    // The channel carries the music: the voice's packets are made on its own thread, sent from the loop's.
    voice = std::make_unique<mumble::MumbleVoice>(
        [this, mumbleRoom](const QByteArray& packet) {
          voicePosts.Post([mumbleRoom, packet] { mumbleRoom->SendVoice(packet); });
        },
        icecast.get());
    mumbleRoom->onVoiceAllowed = [this](bool in, int bitsPerSecond) { voice->Allow(in, bitsPerSecond); };
    player.SetRenderedSink(voice.get());
    if (!icecast)
      form.listenUrl = mumbleRoom->ListenUrl();
  }
  // A second tunzel found the first one's lock: it never enters, nor leaves, the room that the
  // first one stands in.
  if (!alreadyRunning)
    client.Start(options.screenName, options.room);
  form.homepage = options.homepage;
  ConnectHandlers(form);
  form.Unload = [this] { Form_Unload(form); };
}

bool Program::WaitForRoom(bool watchInput)
{
  if (localRoom)
    return true;
  // A network takes a moment to sign on and enter the room; the load line must find the room. A
  // signal, or the end of the input, ends the program at once all the same.
  bool ended = false;
  Termination signals([&ended] { ended = true; });
  std::unique_ptr<QSocketNotifier> input;
  if (watchInput) {
    input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, input.get(), [&ended, &input] {
      if (InputHasEnded())
        ended = true;
      else
        input->setEnabled(false); // lines typed already wait for the room, read once it is there
    });
  }
  const double deadline = loop.Now() + kSignOnWait;
  while (!ended && client.RoomWindow() == 0 && loop.Now() < deadline && !loop.Quitting())
    loop.WaitForEvent(deadline);
  if (ended)
    return false;
  if (client.RoomWindow() == 0)
    platform::Tell("room", "not in the room on the chat network yet; going on, it will be entered when it can");
  return true;
}

bool Program::Load()
{
  if (!Form_Load(form, instance))
    return false;
  if (settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey).isEmpty())
    platform::Tell("library", "no MP3 directory is set yet; type .dir /path/to/music in the room to choose one");
  return true;
}

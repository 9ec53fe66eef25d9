// tunzel: an MP3 player that its owner drives with dot-commands typed into a chat room.
//
// main() reads the command line, picks the platform's implementations (the event loop, the chat
// client's room, the media player, the front end) and runs the loop until the window unloads.

#include "aol/ChatMonitor.h"
#include "engine/SongLookup.h"
#include "library/Directory.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/ConsoleFrontEnd.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/chatscan/ChatScanner.h"
#include "platform/events/QtEventLoop.h"
#include "platform/mediaplayer/Mpg123Player.h"
#include "platform/settings/Settings.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WindowTree.h"
#include "window/Form1.h"
#include "window/InstanceLock.h"
#include "window/Startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
const QString kDefaultHomepage = QStringLiteral("https://example.org/tunzel");
const QString kDefaultRoom = QStringLiteral("tunzel lounge");

int g_signalPipe[2] = {-1, -1};

extern "C" void OnTerminate(int)
{
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

QString LoginName()
{
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty())
    if (const passwd* pw = ::getpwuid(::getuid()))
      name = QString::fromLocal8Bit(pw->pw_name);
  return name.isEmpty() ? QStringLiteral("owner") : name;
}

struct Options {
  bool console = false;
  bool raw = false;
  QString screenName;
  QString room;
  QString homepage;
};

QString Usage(const QCommandLineParser& parser)
{
  return parser.helpText() + u'\n' + aolclient::ConsoleFrontEnd::Help() +
         QStringLiteral("\nSettings live in %1 (keys: homepage, codepage = 1252 or 65001, screen-name, room;\n"
                        "the MP3 directory is set from the room with .dir).\n")
             .arg(platform::Settings::DefaultFile());
}

/** Reads standard input without blocking the loop, line by line, into the console. */
class InputReader {
public:
  explicit InputReader(aolclient::ConsoleFrontEnd& console) : m_console(console)
  {
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
      m_console.InputEnded();
      return;
    }
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadSome(); });
  }

private:
  void ReadSome()
  {
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
      return;
    if (n <= 0) {
      m_notifier->setEnabled(false);
      if (!m_partial.isEmpty())
        Deliver(std::exchange(m_partial, {}));
      m_console.InputEnded();
      return;
    }
    m_partial.append(chunk, n);
    qsizetype newline;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
      QByteArray line = m_partial.left(newline);
      m_partial.remove(0, newline + 1);
      Deliver(line);
    }
  }

  void Deliver(QByteArray line)
  {
    if (line.endsWith('\r'))
      line.chop(1);
    m_console.LineArrived(QString::fromUtf8(line));
  }

  aolclient::ConsoleFrontEnd& m_console;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QByteArray m_partial;
};

int RunConsole(const Options& options, platform::Settings& settings)
{
  platform::QtEventLoop loop;
  win32::WindowTree desktop;
  aolclient::LocalRoom room(loop);
  aolclient::ChatClient client(loop, desktop, room);
  client.Start(options.screenName, options.room);

  chatscan::ChatScanner chat1(loop, client);
  chatscan::ChatScanner chat2(loop, client);
  chatscan::ChatScanner chat3(loop, client);
  platform::Mpg123Player player;
  Form1 form(loop, settings, player, chat1, chat2, chat3);
  form.homepage = options.homepage;
  ConnectHandlers(form);
  form.Unload = [&form] { Form_Unload(form); };

  aolclient::ConsoleFrontEnd console(loop, client, &room, stdout, options.raw);
  console.AddCommand(QStringLiteral("dblclick"), [&form](const QString& name) {
    if (!DoubleClickFile(form, name.trimmed()))
      std::fprintf(stderr, "tunzel: no file %s in the list\n", qPrintable(name.trimmed()));
  });
  console.SetEndHandler([&form] { form.Unload(); });

  InstanceLock instance;
  if (!Form_Load(form, instance))
    return 0;
  if (settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey).isEmpty())
    std::fprintf(stderr, "tunzel: no MP3 directory is set yet; type .dir /path/to/music in the room to choose one\n");

  QSocketNotifier terminate(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&terminate, &QSocketNotifier::activated, [&form] {
    char byte;
    [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
    form.Unload();
  });

  InputReader input(console);
  return loop.Run();
}

} // namespace

int main(int argc, char** argv)
{
  QCoreApplication::setApplicationName(QStringLiteral("tunzel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TUNZEL_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("An MP3 player driven by dot-commands typed into a chat room."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
  const QCommandLineOption console(QStringLiteral("console"), QStringLiteral("Run in the terminal, with no window."));
  const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("Show the room's lines exactly as posted."));
  const QCommandLineOption screenName(QStringLiteral("screen-name"), QStringLiteral("Sign on as NAME."), QStringLiteral("NAME"));
  const QCommandLineOption roomName(QStringLiteral("room"), QStringLiteral("Start in room NAME."), QStringLiteral("NAME"));
  const QCommandLineOption homepage(QStringLiteral("homepage"), QStringLiteral("The home page the announcements link to."),
                                    QStringLiteral("URL"));
  parser.addOptions({help, version, console, raw, screenName, roomName, homepage});

  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    const QString error = parser.errorText().isEmpty()
                              ? QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().value(0))
                              : parser.errorText();
    std::fprintf(stderr, "tunzel: %s\n%s", qPrintable(error), qPrintable(Usage(parser)));
    return kUsageError;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(Usage(parser)), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("tunzel %s\n", TUNZEL_VERSION);
    return 0;
  }

  platform::Settings settings(platform::Settings::DefaultFile());
  win32::SetAnsiCodePage(settings.Option(QStringLiteral("codepage"), QStringLiteral("1252")).toInt());

  Options options;
  options.console = parser.isSet(console);
  options.raw = parser.isSet(raw);
  options.screenName = parser.isSet(screenName) ? parser.value(screenName)
                                                : settings.Option(QStringLiteral("screen-name"), LoginName());
  options.room = parser.isSet(roomName) ? parser.value(roomName) : settings.Option(QStringLiteral("room"), kDefaultRoom);
  options.homepage = parser.isSet(homepage) ? parser.value(homepage)
                                            : settings.Option(QStringLiteral("homepage"), kDefaultHomepage);
  if (options.screenName.trimmed().isEmpty() || options.room.trimmed().isEmpty()) {
    std::fprintf(stderr, "tunzel: the screen name and the room must not be empty\n%s", qPrintable(Usage(parser)));
    return kUsageError;
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
  }
  std::signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  return RunConsole(options, settings);
}

// tunzel: an MP3 player that its owner drives with dot-commands typed into a chat room.
//
// main() reads the command line and the settings, picks the run (the panel and the chat client's
// window on a display, the terminal otherwise) and runs the loop until the window unloads.

#include "app/MumbleOptions.h"
#include "app/Options.h"
#include "app/Runs.h"
#include "app/StreamOptions.h"
#include "app/Termination.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "platform/settings/Settings.h"
#include "platform/win32/CodePage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
const QString kDefaultHomepage = QStringLiteral("https://example.org/tunzel");
const QString kDefaultRoom = QStringLiteral("tunzel lounge");

QString LoginName()
{
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty())
    if (const passwd* pw = ::getpwuid(::getuid()))
      name = QString::fromLocal8Bit(pw->pw_name);
  return name.isEmpty() ? QStringLiteral("owner") : name;
}

/**
 * The usage text. The parser names the program after the application object, which does not exist
 * yet when the options are read; the first line is written here so that it names tunzel.
 */
QString Usage(const QCommandLineParser& parser)
{
  QString options = parser.helpText();
  options.remove(0, options.indexOf(u'\n') + 1);
  return QStringLiteral("Usage: tunzel [options]\n") + options + u'\n' + console::ConsoleFrontEnd::Help() +
         QStringLiteral("\nSettings live in %1 (keys: homepage, codepage = 1252 or 65001\n"
                        "(65001 on IRC and Mumble unless set), screen-name, room, "
                        "irc, tls, ca-file, password-file, account, mumble,\n"
                        "stream, stream-bitrate, stream-password-file, stream-public-url;\n"
                        "the MP3 directory is set from the room with .dir).\n"
                        "With a display (DISPLAY or WAYLAND_DISPLAY) tunzel shows its panel and the chat client's\n"
                        "window; --console, or no display, runs it in the terminal.\n")
             .arg(platform::Settings::DefaultFile());
}

bool IsHeadless(const QString& platform)
{
  return platform.startsWith(QStringLiteral("offscreen")) || platform.startsWith(QStringLiteral("minimal"));
}

/** Whether a display is there to show the windows on. */
bool DisplayExists()
{
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (!platform.isEmpty())
    return !IsHeadless(platform);
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

/**
 * Runs on a display. A display that cannot be opened must not end the program: unless a platform
 * was chosen, Qt is told to fall back to no screen, and the terminal run takes over then.
 */
int RunOnDisplay(int argc, char** argv, const Options& options, platform::Settings& settings)
{
  std::vector<char*> arguments(argv, argv + argc);
  QByteArray platforms;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    platforms = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen";
    static char platformOption[] = "-platform";
    arguments.push_back(platformOption);
    arguments.push_back(platforms.data());
  }
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;
  QApplication app(count, arguments.data());
  if (IsHeadless(QGuiApplication::platformName())) {
    std::fprintf(stderr, "tunzel: the display cannot be opened; running in the terminal\n");
    return RunConsole(options, settings);
  }
  return RunDesktop(options, settings);
}

/**
 * A standard descriptor that is closed when the program starts would be handed to the next file or
 * socket the program opens, which would then be read as the owner's typing or written to as the
 * room. Each closed one is opened on /dev/null first, so that an input closed from the start reads
 * as one that has ended. Opening takes the lowest free number, which is the closed one.
 */
void OpenClosedStandardDescriptors()
{
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0)
      std::fprintf(stderr, "tunzel: open(/dev/null): %s\n", std::strerror(errno));
    else if (opened != fd)
      ::close(opened);
  }
}

/**
 * Why the local room cannot start with the screen name and room of `options`, in one line; empty
 * when it can, or when the room is on a chat network. The local room knows its owner by the name its
 * windows show, so a name they would change is refused.
 */
QString LocalRoomRefusal(const Options& options)
{
  if (options.irc || options.mumble)
    return QString();
  const QString name = aolclient::LocalRoom::ScreenNameRefusal(options.screenName);
  return name.isEmpty() ? aolclient::LocalRoom::RoomRefusal(options.room) : name;
}

/** The chat network's options of the command line (--ca-file is the stream's too). */
struct NetworkCommandLine {
  const QCommandLineOption irc{QStringLiteral("irc"), QStringLiteral("Use the chat network's server HOST[:PORT]."),
                               QStringLiteral("HOST[:PORT]")};
  const QCommandLineOption tls{QStringLiteral("tls"), QStringLiteral("Talk to the chat network over TLS.")};
  const QCommandLineOption caFile{QStringLiteral("ca-file"), QStringLiteral("Also trust the certificates in FILE."),
                                  QStringLiteral("FILE")};
  const QCommandLineOption passwordFile{
      QStringLiteral("password-file"),
      QStringLiteral("Read the password from FILE (or TUNZEL_IRC_PASSWORD): the account's with --account, else the "
                     "server's (IRC's or Mumble's)."),
      QStringLiteral("FILE")};
  const QCommandLineOption account{QStringLiteral("account"),
                                   QStringLiteral("Log in to the chat network's account NAME (SASL) while signing on."),
                                   QStringLiteral("NAME")};

  void AddTo(QCommandLineParser& parser) const { parser.addOptions({irc, tls, caFile, passwordFile, account}); }

  /**
   * The network chosen by the settings, with what the command line sets instead, made into
   * `options.irc` for `options.room`; `options.irc` stays empty when no server is given. Each warning
   * about the password goes to standard error. False, with `error`, when the settings cannot be made.
   */
  bool SetUp(const QCommandLineParser& parser, const platform::Settings& settings, Options& options,
             QString& error) const
  {
    irc::IrcOptions network = irc::IrcOptionsFromSettings(settings);
    if (parser.isSet(irc))
      network.server = parser.value(irc);
    if (parser.isSet(tls))
      network.tls = true;
    if (parser.isSet(caFile))
      network.caFile = parser.value(caFile);
    if (parser.isSet(passwordFile))
      network.passwordFile = parser.value(passwordFile);
    if (parser.isSet(account))
      network.account = parser.value(account);
    if (network.server.isEmpty())
      return true;
    options.irc = irc::MakeIrcSettings(network, options.room, error);
    if (!options.irc)
      return false;
    for (const QString& warning : irc::PasswordWarnings(*options.irc))
      std::fprintf(stderr, "tunzel: warning: %s\n", qPrintable(warning));
    return true;
  }
};

} // namespace

int main(int argc, char** argv)
{
  OpenClosedStandardDescriptors();
  QCoreApplication::setApplicationName(QStringLiteral("tunzel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TUNZEL_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("An MP3 player driven by dot-commands typed into a chat room."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
  const QCommandLineOption console(QStringLiteral("console"), QStringLiteral("Run in the terminal, with no window."));
  const QCommandLineOption raw(
      QStringLiteral("raw"),
      QStringLiteral("Show the room's lines as posted, HTML and all; control characters as U+FFFD."));
  const QCommandLineOption screenName(QStringLiteral("screen-name"), QStringLiteral("Sign on as NAME."),
                                      QStringLiteral("NAME"));
  const QCommandLineOption roomName(QStringLiteral("room"), QStringLiteral("Start in room NAME."),
                                    QStringLiteral("NAME"));
  const QCommandLineOption homepage(QStringLiteral("homepage"),
                                    QStringLiteral("The home page the announcements link to."), QStringLiteral("URL"));
  const NetworkCommandLine networkOptions;
  const StreamCommandLine streamOptions;
  const MumbleCommandLine mumbleOptions;
  parser.addOptions({help, version, console, raw, screenName, roomName, homepage});
  networkOptions.AddTo(parser);
  mumbleOptions.AddTo(parser);
  streamOptions.AddTo(parser);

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

  Options options;
  options.console = parser.isSet(console);
  options.raw = parser.isSet(raw);
  options.screenName =
      parser.isSet(screenName) ? parser.value(screenName) : settings.Option(QStringLiteral("screen-name"), LoginName());
  options.room =
      parser.isSet(roomName) ? parser.value(roomName) : settings.Option(QStringLiteral("room"), kDefaultRoom);
  options.homepage =
      parser.isSet(homepage) ? parser.value(homepage) : settings.Option(QStringLiteral("homepage"), kDefaultHomepage);
  if (options.screenName.trimmed().isEmpty() || options.room.trimmed().isEmpty()) {
    std::fprintf(stderr, "tunzel: the screen name and the room must not be empty\n%s", qPrintable(Usage(parser)));
    return kUsageError;
  }

  if (QString networkError; !networkOptions.SetUp(parser, settings, options, networkError)) {
    std::fprintf(stderr, "tunzel: %s\n", qPrintable(networkError));
    return kUsageError;
  }
  if (QString mumbleError; !mumbleOptions.SetUp(parser, networkOptions.caFile, networkOptions.passwordFile, settings,
                                                options.irc.has_value(), options.room, options.mumble, mumbleError)) {
    std::fprintf(stderr, "tunzel: %s\n", qPrintable(mumbleError));
    return kUsageError;
  }
  // IRC servers speak UTF-8: on a network the code page is UTF-8 unless the settings choose one.
  win32::SetAnsiCodePage(settings
                             .Option(QStringLiteral("codepage"),
                                     options.irc || options.mumble ? QStringLiteral("65001") : QStringLiteral("1252"))
                             .toInt());

  if (const QString refusal = LocalRoomRefusal(options); !refusal.isEmpty()) {
    std::fprintf(stderr, "tunzel: %s\n", qPrintable(refusal));
    return kUsageError;
  }

  QString streamError;
  if (!streamOptions.SetUp(parser, networkOptions.caFile, settings, options.stream, streamError)) {
    std::fprintf(stderr, "tunzel: %s\n", qPrintable(streamError));
    return kUsageError;
  }

  Termination::InstallHandlers();

  if (!options.console && DisplayExists())
    return RunOnDisplay(argc, argv, options, settings);
  QCoreApplication app(argc, argv);
  return RunConsole(options, settings);
}

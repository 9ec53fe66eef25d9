// tunzel: an MP3 player that its owner drives with dot-commands typed into a chat room.
//
// main() reads the command line and the settings, picks the run (the panel and the chat client's
// window on a display, the terminal otherwise) and runs the loop until the window unloads.

#include "app/Networks.h"
#include "app/Options.h"
#include "app/Runs.h"
#include "app/StreamOptions.h"
#include "app/Termination.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/settings/Settings.h"
#include "system/win32/CodePage.h"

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
QString Usage(const QCommandLineParser& parser, const std::vector<std::shared_ptr<aolclient::Network>>& networks)
{
  QString options = parser.helpText();
  options.remove(0, options.indexOf(u'\n') + 1);
  QStringList codePageNotes;
  QString networkKeys;
  for (const auto& network : networks) {
    if (const QString note = network->CodePageNote(); !note.isEmpty())
      codePageNotes << note;
    networkKeys += network->SettingsKeys();
  }
  return QStringLiteral("Usage: tunzel [options]\n") + options + u'\n' + console::ConsoleFrontEnd::Help() +
         QStringLiteral("\nSettings live in %1 (keys: homepage, codepage = 1252 or 65001\n")
             .arg(platform::Settings::DefaultFile()) +
         codePageNotes.join(u' ') + QStringLiteral(", screen-name, room, ") + networkKeys +
         QStringLiteral("stream, stream-bitrate, stream-codec, stream-password-file, stream-public-url,\n"
                        "stream-name, stream-genre, stream-description, stream-url, stream-public;\n"
                        "the MP3 directory is set from the room with .dir).\n"
                        "With a display (DISPLAY or WAYLAND_DISPLAY) tunzel shows its panel and the chat client's\n"
                        "window; --console, or no display, runs it in the terminal.\n");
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
    platform::ReportOnce("desktop", "the display cannot be opened", {}, "running in the terminal");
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
      platform::ReportOnce("startup", "open(/dev/null)", std::strerror(errno));
    else if (opened != fd)
      ::close(opened);
  }
}

/** Each network's options, in the list's order; an option that two share is listed once. */
void AddNetworkOptions(QCommandLineParser& parser, const std::vector<std::shared_ptr<aolclient::Network>>& networks,
                       const aolclient::SharedOptions& shared)
{
  QStringList listed;
  for (const auto& network : networks)
    for (const QCommandLineOption& option : network->CommandLineOptions(shared))
      if (!listed.contains(option.names().first())) {
        listed << option.names().first();
        parser.addOption(option);
      }
}

/**
 * Puts into `options.network` the first network that the command line and the settings choose (the
 * room in this process, last, when no other is). False, with `error`, when they choose one that
 * cannot be used.
 */
bool ChooseNetwork(const QCommandLineParser& parser, const std::vector<std::shared_ptr<aolclient::Network>>& networks,
                   const aolclient::SharedOptions& shared, const platform::Settings& settings, Options& options,
                   QString& error)
{
  for (const auto& network : networks) {
    const bool chosen = network->Choose(parser, shared, settings, options.room, error);
    if (!error.isEmpty())
      return false;
    if (chosen) {
      options.network = network;
      return true;
    }
  }
  return true;
}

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
  const aolclient::SharedOptions shared;
  const std::vector<std::shared_ptr<aolclient::Network>> networks = Networks();
  const StreamCommandLine streamOptions;
  parser.addOptions({help, version, console, raw, screenName, roomName, homepage});
  AddNetworkOptions(parser, networks, shared);
  streamOptions.AddTo(parser);

  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    const QString error = parser.errorText().isEmpty()
                              ? QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().value(0))
                              : parser.errorText();
    platform::Tell("options", error.toStdString());
    std::fputs(qPrintable(Usage(parser, networks)), stderr);
    return kUsageError;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(Usage(parser, networks)), stdout);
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
    platform::Tell("options", "the screen name and the room must not be empty");
    std::fputs(qPrintable(Usage(parser, networks)), stderr);
    return kUsageError;
  }

  if (QString networkError; !ChooseNetwork(parser, networks, shared, settings, options, networkError)) {
    platform::Tell("options", networkError.toStdString());
    return kUsageError;
  }
  // The room's code page unless the settings choose one (IRC servers speak UTF-8).
  win32::SetAnsiCodePage(
      settings.Option(QStringLiteral("codepage"), QString::number(options.network->DefaultCodePage())).toInt());

  if (const QString refusal = options.network->Refusal(options.screenName, options.room); !refusal.isEmpty()) {
    platform::Tell("options", refusal.toStdString());
    return kUsageError;
  }

  QString streamError;
  if (!streamOptions.SetUp(parser, shared.caFile, settings, options.stream, streamError)) {
    platform::Tell("options", streamError.toStdString());
    return kUsageError;
  }

  Termination::InstallHandlers();

  if (!options.console && DisplayExists())
    return RunOnDisplay(argc, argv, options, settings);
  QCoreApplication app(argc, argv);
  return RunConsole(options, settings);
}

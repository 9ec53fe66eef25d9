/*
 * Merges the stored settings with the command line, which wins option by option, and makes the
 * Mumble settings from the result.
 */
#include "app/MumbleOptions.h"

#include "platform/settings/Settings.h"

#include <QFileInfo>

#include <cstdio>

bool MumbleCommandLine::SetUp(const QCommandLineParser& parser, const QCommandLineOption& caFile,
                              const QCommandLineOption& passwordFile, const platform::Settings& settings, bool irc,
                              const QString& room, std::optional<mumble::MumbleSettings>& mumble, QString& error) const
{
  mumble::MumbleOptions options = mumble::MumbleOptionsFromSettings(settings);
  // Being set counts, not being filled: an empty --mumble= overrides a stored server and so
  // chooses none.
  if (parser.isSet(server))
    options.server = parser.value(server);
  if (parser.isSet(caFile))
    options.caFile = parser.value(caFile);
  if (parser.isSet(passwordFile))
    options.passwordFile = parser.value(passwordFile);
  // Having no server is a success that leaves `mumble` untouched; tested before `irc`, so --irc
  // alone passes.
  if (options.server.isEmpty())
    return true;
  if (irc) {
    error = QStringLiteral("the room is on IRC or on Mumble, not both: choose --irc or --mumble");
    return false;
  }
  mumble =
      mumble::MakeMumbleSettings(options, room, QFileInfo(platform::Settings::DefaultFile()).absolutePath(), error);
  // The reason is already in `error`, which the call above was given.
  if (!mumble)
    return false;
  for (const QString& warning : mumble::PasswordWarnings(*mumble))
    std::fprintf(stderr, "tunzel: warning: %s\n", qPrintable(warning));
  return true;
}

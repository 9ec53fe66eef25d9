#pragma once

#include "platform/mumble/MumbleSettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace platform {
class Settings;
}

/** The Mumble server's option of the command line (--ca-file and --password-file are the chat network's). */
struct MumbleCommandLine {
  const QCommandLineOption server{QStringLiteral("mumble"),
                                  QStringLiteral("Use the Mumble server HOST[:PORT] (64738 by default); the password "
                                                 "from --password-file or TUNZEL_MUMBLE_PASSWORD."),
                                  QStringLiteral("HOST[:PORT]")};

  void AddTo(QCommandLineParser& parser) const { parser.addOption(server); }

  /**
   * The server chosen by the settings (key mumble) or the command line, with the CA and password files
   * of either, made into `mumble` for `room`; `mumble` stays empty when no server is given. The
   * identity and the pinned servers live in the settings' folder. A warning about the password file goes
   * to standard error. False, with `error`, when the settings cannot be made or IRC is chosen too.
   */
  bool SetUp(const QCommandLineParser& parser, const QCommandLineOption& caFile, const QCommandLineOption& passwordFile,
             const platform::Settings& settings, bool irc, const QString& room,
             std::optional<mumble::MumbleSettings>& mumble, QString& error) const;
};

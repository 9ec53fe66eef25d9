#pragma once

#include "platform/aolclient/Network.h"
#include "platform/mumble/MumbleSettings.h"

#include <optional>

namespace mumble {

/**
 * The room on a Mumble server: --mumble, and --ca-file and --password-file as the other networks read
 * them. Chosen by --mumble, or by the settings' key mumble unless the command line gives --irc; both
 * --mumble and --irc on one command line are refused.
 */
class MumbleNetwork final : public aolclient::Network {
public:
  QList<QCommandLineOption> CommandLineOptions(const aolclient::SharedOptions& shared) const override;
  QString SettingsKeys() const override;
  QString CodePageNote() const override;
  bool Choose(const QCommandLineParser& parser, const aolclient::SharedOptions& shared,
              const platform::Settings& settings, const QString& room, QString& error) override;
  int DefaultCodePage() const override;
  QString Refusal(const QString& screenName, const QString& room) const override;
  std::unique_ptr<aolclient::RoomBackend> MakeRoom(platform::EventLoop& loop) const override;

private:
  const QCommandLineOption m_mumble{QStringLiteral("mumble"),
                                    QStringLiteral("Use the Mumble server HOST[:PORT] (64738 unless given); its "
                                                   "password from --password-file or TUNZEL_MUMBLE_PASSWORD."),
                                    QStringLiteral("HOST[:PORT]")};
  const QCommandLineOption m_passwordFile{
      QStringLiteral("password-file"),
      QStringLiteral("Read the password from FILE (or TUNZEL_IRC_PASSWORD, TUNZEL_MUMBLE_PASSWORD): the account's "
                     "with --account, else the server's."),
      QStringLiteral("FILE")};
  std::optional<MumbleSettings> m_settings;
};

} // namespace mumble

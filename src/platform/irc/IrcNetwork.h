/*
 * Declares the IRC side of the client's choice of network. The command-line options are members,
 * so the objects handed out by CommandLineOptions are the same ones Choose later looks up in the
 * parser. What Choose settles on is kept here until MakeRoom builds a room from it.
 */
#pragma once

#include "platform/aolclient/Network.h"
#include "platform/irc/IrcSettings.h"

#include <optional>

namespace irc {

/** The room on an IRC network: --irc, --tls, --password-file, --account, and --ca-file shared. */
class IrcNetwork final : public aolclient::Network {
public:
  QList<QCommandLineOption> CommandLineOptions(const aolclient::SharedOptions& shared) const override;
  QString SettingsKeys() const override;
  QString CodePageNote() const override;
  // Returns whether IRC was chosen, not whether it can be used: true may also come with no
  // settings made.
  bool Choose(const QCommandLineParser& parser, const aolclient::SharedOptions& shared,
              const platform::Settings& settings, const QString& room, QString& error) override;
  int DefaultCodePage() const override;
  QString Refusal(const QString& screenName, const QString& room) const override;
  std::unique_ptr<aolclient::RoomBackend> MakeRoom(platform::EventLoop& loop) const override;

private:
  const QCommandLineOption m_irc{QStringLiteral("irc"), QStringLiteral("Use the chat network's server HOST[:PORT]."),
                                 QStringLiteral("HOST[:PORT]")};
  // Has no value name, so it is a plain switch and only its presence counts.
  const QCommandLineOption m_tls{QStringLiteral("tls"), QStringLiteral("Talk to the chat network over TLS.")};
  const QCommandLineOption m_passwordFile{
      QStringLiteral("password-file"),
      QStringLiteral("Read the password from FILE (or TUNZEL_IRC_PASSWORD): the account's with --account, else the "
                     "server's."),
      QStringLiteral("FILE")};
  const QCommandLineOption m_account{
      QStringLiteral("account"), QStringLiteral("Log in to the chat network's account NAME (SASL) while signing on."),
      QStringLiteral("NAME")};
  const QCommandLineOption m_roomKey{
      QStringLiteral("room-key"), QStringLiteral("Enter the room's channel with the key KEY (as \"#room KEY\" does)."),
      QStringLiteral("KEY")};
  // Empty until Choose has made valid settings; MakeRoom needs it filled.
  std::optional<IrcSettings> m_settings;
};

} // namespace irc

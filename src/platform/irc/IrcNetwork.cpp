/*
 * Gathers the IRC options from the settings and the command line, and makes the room from them.
 * Choose must have succeeded before MakeRoom is called, because it fills the m_settings that
 * MakeRoom reads.
 */
#include "platform/irc/IrcNetwork.h"

#include "platform/irc/IrcRoom.h"
#include "system/diagnostics/ReportOnce.h"

#include <QCommandLineParser>

namespace irc {

QList<QCommandLineOption> IrcNetwork::CommandLineOptions(const aolclient::SharedOptions& shared) const
{
  return {m_irc, m_tls, shared.caFile, m_passwordFile, m_account, m_roomKey};
}

QString IrcNetwork::SettingsKeys() const
{
  return QStringLiteral("irc, tls, ca-file, password-file, account, room-key,\n");
}

QString IrcNetwork::CodePageNote() const { return QStringLiteral("(65001 on IRC unless set)"); }

bool IrcNetwork::Choose(const QCommandLineParser& parser, const aolclient::SharedOptions& shared,
                        const platform::Settings& settings, const QString& room, QString& error)
{
  // The settings come first and the command line overrides them, option by option; --tls can only
  // switch TLS on, never off.
  IrcOptions network = IrcOptionsFromSettings(settings);
  if (parser.isSet(m_irc))
    network.server = parser.value(m_irc);
  if (parser.isSet(m_tls))
    network.tls = true;
  if (parser.isSet(shared.caFile))
    network.caFile = parser.value(shared.caFile);
  if (parser.isSet(m_passwordFile))
    network.passwordFile = parser.value(m_passwordFile);
  if (parser.isSet(m_account))
    network.account = parser.value(m_account);
  if (parser.isSet(m_roomKey))
    network.roomKey = parser.value(m_roomKey);
  // False means that no server was named, so IRC is not the network in use.
  if (network.server.isEmpty())
    return false;
  m_settings = MakeIrcSettings(network, room, error);
  // Still true: IRC was asked for, but its settings could not be made, and m_settings stays empty.
  if (!m_settings)
    return true;
  for (const QString& warning : PasswordWarnings(*m_settings))
    platform::Tell("irc", "warning: " + warning.toStdString());
  return true;
}

// IRC servers speak UTF-8.
int IrcNetwork::DefaultCodePage() const { return 65001; }

QString IrcNetwork::Refusal(const QString&, const QString&) const { return QString(); }

std::unique_ptr<aolclient::RoomBackend> IrcNetwork::MakeRoom(platform::EventLoop& loop) const
{
  // Dereferenced without a check, so a Choose that left m_settings empty must not be followed by
  // this call.
  return MakeIrcRoom(loop, *m_settings);
}

} // namespace irc

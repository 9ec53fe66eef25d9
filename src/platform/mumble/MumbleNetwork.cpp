/*
 * Decides from the command line and the settings whether the room is on a Mumble server, and makes
 * that room. Choose has to come first: it fills m_settings, which MakeRoom reads without a check.
 */
#include "platform/mumble/MumbleNetwork.h"

#include "platform/mumble/MumbleRoom.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/settings/Settings.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace mumble {

QList<QCommandLineOption> MumbleNetwork::CommandLineOptions(const aolclient::SharedOptions& shared) const
{
  return {m_mumble, shared.caFile, m_passwordFile};
}

QString MumbleNetwork::SettingsKeys() const { return QStringLiteral("mumble, "); }

QString MumbleNetwork::CodePageNote() const { return QStringLiteral("(65001 on Mumble unless set)"); }

// False means that Mumble was not chosen. True means that it was, even if the choice failed, so
// the caller has to look at `error` too.
bool MumbleNetwork::Choose(const QCommandLineParser& parser, const aolclient::SharedOptions& shared,
                           const platform::Settings& settings, const QString& room, QString& error)
{
  const bool ircToo = parser.isSet(QStringLiteral("irc"));
  MumbleOptions options = MumbleOptionsFromSettings(settings);
  if (parser.isSet(m_mumble)) {
    if (ircToo) {
      error = QStringLiteral("the room is on IRC or on Mumble, not both: choose --irc or --mumble");
      return true;
    }
    options.server = parser.value(m_mumble);
  } else if (ircToo) {
    return false; // the command line's --irc goes before the settings' Mumble server
  }
  // Options given on the command line replace the values from the settings.
  if (parser.isSet(shared.caFile))
    options.caFile = parser.value(shared.caFile);
  if (parser.isSet(m_passwordFile))
    options.passwordFile = parser.value(m_passwordFile);
  // Tested only now, as the server may come from either source.
  if (options.server.isEmpty())
    return false;
  // The client certificate and the servers' fingerprints live beside the settings.
  m_settings = MakeMumbleSettings(options, room, QFileInfo(platform::Settings::DefaultFile()).absolutePath(), error);
  // Still true: Mumble was asked for, so a failure here must not pass for another network's turn.
  if (!m_settings)
    return true;
  for (const QString& warning : PasswordWarnings(*m_settings))
    platform::Tell("mumble", "warning: " + warning.toStdString());
  return true;
}

// Mumble's text is UTF-8.
int MumbleNetwork::DefaultCodePage() const { return 65001; }

QString MumbleNetwork::Refusal(const QString&, const QString&) const { return QString(); }

std::unique_ptr<aolclient::RoomBackend> MumbleNetwork::MakeRoom(platform::EventLoop& loop) const
{
  // Valid only after Choose has returned true and left settings behind; dereferencing an empty
  // optional is undefined.
  return MakeMumbleRoom(loop, *m_settings);
}

} // namespace mumble

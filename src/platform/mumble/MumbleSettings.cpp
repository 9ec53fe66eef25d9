/*
 * Turns the named server, files and room into checked connection settings, and derives from them
 * the address, the listen link, the sign-on password and a file-permission warning.
 * MumbleOptionsFromSettings only collects strings; MakeMumbleSettings parses and reads them,
 * stopping at the first failure. ChannelPath splits the room both for that check and for
 * ListenUrl's link.
 */
#include "platform/mumble/MumbleSettings.h"

#include "platform/aolclient/CaFile.h"
#include "platform/aolclient/Secrets.h"
#include "platform/aolclient/ServerAddress.h"
#include "system/settings/Settings.h"

#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace mumble {

QString MumbleSettings::Password(QString& error) const
{
  // A password file wins over the stored password; without one, `error` is left as it was.
  return passwordFile.isEmpty() ? password : aolclient::ReadPasswordFile(passwordFile, error);
}

QString MumbleSettings::Address() const
{
  // The brackets keep the address's own colons apart from the port's: "::1" gives "[::1]:64738".
  const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
  return shownHost + u':' + QString::number(port);
}

MumbleOptions MumbleOptionsFromSettings(const platform::Settings& settings)
{
  MumbleOptions options;
  options.server = settings.Option(QStringLiteral("mumble"));
  options.caFile = settings.Option(QStringLiteral("ca-file"));
  options.passwordFile = settings.Option(QStringLiteral("password-file"));
  return options;
}

std::optional<MumbleSettings> MakeMumbleSettings(const MumbleOptions& options, const QString& room,
                                                 const QString& configDir, QString& error)
{
  MumbleSettings settings;
  settings.room = room;
  settings.configDir = configDir;
  if (!aolclient::ParseServerAddress(options.server, QStringLiteral("mumble"), settings.port, settings.host,
                                     settings.port, error))
    return std::nullopt;
  // A slash would end the host early in the link ListenUrl builds.
  if (settings.host.contains(u'/')) {
    error = QStringLiteral("mumble server '%1': no host name").arg(options.server.trimmed());
    return std::nullopt;
  }
  if (ChannelPath(room).isEmpty()) {
    error = QStringLiteral("the room '%1' names no Mumble channel").arg(room);
    return std::nullopt;
  }
  if (!options.caFile.isEmpty() && !aolclient::ReadCaFile(options.caFile, settings.caPem, error))
    return std::nullopt;
  if (!options.passwordFile.isEmpty()) {
    // Read once now, so that a file that cannot be read is told at the start; kept is only its name.
    QString password = aolclient::ReadPasswordFile(options.passwordFile, error);
    if (password.isEmpty())
      return std::nullopt;
    aolclient::WipeSecret(password);
    settings.passwordFile = options.passwordFile;
  } else {
    // A second call without a password file finds the variable gone and gets an empty password.
    settings.password = qEnvironmentVariable(kMumblePasswordVariable);
    // Read once: the programs tunzel starts do not inherit it.
    qunsetenv(kMumblePasswordVariable);
  }
  return settings;
}

QStringList PasswordWarnings(const MumbleSettings& settings)
{
  QStringList warnings;
  if (settings.passwordFile.isEmpty())
    return warnings;
  struct stat status {};
  // Only the read bits count: mode 0640 warns, 0600 does not. A failed stat gives no warning.
  if (::stat(QFile::encodeName(settings.passwordFile).constData(), &status) == 0 &&
      (status.st_mode & (S_IRGRP | S_IROTH)) != 0)
    warnings << QStringLiteral("password-file %1 can be read by other users; chmod 600 it").arg(settings.passwordFile);
  return warnings;
}

QStringList ChannelPath(const QString& room)
{
  QStringList parts;
  // " Music // Lounge" gives "Music" and "Lounge"; "/" gives an empty list, which
  // MakeMumbleSettings refuses.
  for (const QString& part : room.split(u'/')) {
    const QString name = part.trimmed();
    if (!name.isEmpty())
      parts << name;
  }
  return parts;
}

QString ListenUrl(const MumbleSettings& settings, const QString& channel)
{
  QStringList encoded;
  // Each part is encoded on its own so that the slashes between them stay separators: "Music/Late
  // Night" becomes "Music/Late%20Night".
  for (const QString& part : ChannelPath(channel))
    encoded << QString::fromLatin1(QUrl::toPercentEncoding(part));
  return QStringLiteral("mumble://") + settings.Address() + u'/' + encoded.join(u'/');
}

} // namespace mumble

/*
 * Turns the options of an IRC connection into checked settings, and maps room names to channel
 * names and back. Options are first copied as they stand, then MakeIrcSettings checks them in turn
 * and stops at the first failure, returning nothing. The password comes either from the named file
 * or from the environment, and must be in place before the account is checked against it.
 * PasswordWarnings works on the finished settings and only reports, never refuses. Room names go
 * through the same channel rules whether they are typed with a prefix or without.
 */
#include "platform/irc/IrcSettings.h"

#include "platform/aolclient/CaFile.h"
#include "platform/aolclient/ServerAddress.h"

#include "system/settings/Settings.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace irc {

namespace {

constexpr quint16 kPlainPort = 6667;
constexpr quint16 kTlsPort = 6697;
/** The longest channel name every server takes. */
constexpr qsizetype kChannelLength = 50;

bool IsChannelChar(QChar c)
{
  // Space and comma separate parameters and list entries in IRC commands, so neither may be part
  // of a name. Characters above 0x7F pass.
  return c.unicode() >= 0x20 && c.unicode() != 0x7F && c != u',' && c != u':' && c != u' ';
}

bool IsChannelName(const QString& name)
{
  // The length counts the prefix: "#" alone is too short, and "#" with 49 more characters is the
  // longest that passes. The prefix itself is left to the callers to check.
  return name.size() >= 2 && name.size() <= kChannelLength && std::all_of(name.cbegin(), name.cend(), IsChannelChar);
}

/**
 * The password from the environment variable, which is then zeroed where the environment holds it
 * and removed, so that neither this process nor a look at its environment finds it again.
 */
QString TakePasswordFromEnvironment()
{
  const std::size_t nameLength = std::strlen(kIrcPasswordVariable);
  QString password;
  // The walk goes on after a match, since an environment block can hold the same name twice: every
  // copy is zeroed, and the first that isn't empty is the password. Zeroing comes before unsetenv,
  // which drops the entry but does not wipe its bytes.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    char* text = *entry;
    // The "=" must follow at once, or a longer variable name that begins the same way would match.
    if (std::strncmp(text, kIrcPasswordVariable, nameLength) != 0 || text[nameLength] != '=')
      continue;
    char* value = text + nameLength + 1;
    const std::size_t length = std::strlen(value);
    if (password.isEmpty() && length > 0)
      password = QString::fromLocal8Bit(value, static_cast<qsizetype>(length));
    ::explicit_bzero(value, length);
  }
  ::unsetenv(kIrcPasswordVariable);
  return password;
}

bool IsTrue(const QString& value)
{
  const QString v = value.trimmed().toLower();
  // Anything else, an empty value included, counts as false.
  return v == u"1" || v == u"true" || v == u"yes" || v == u"on";
}

} // namespace

IrcOptions IrcOptionsFromSettings(const platform::Settings& settings)
{
  IrcOptions options;
  options.server = settings.Option(QStringLiteral("irc"));
  options.tls = IsTrue(settings.Option(QStringLiteral("tls")));
  options.caFile = settings.Option(QStringLiteral("ca-file"));
  options.passwordFile = settings.Option(QStringLiteral("password-file"));
  options.account = settings.Option(QStringLiteral("account"));
  options.roomKey = settings.Option(QStringLiteral("room-key"));
  return options;
}

std::optional<IrcSettings> MakeIrcSettings(const IrcOptions& options, const QString& room, QString& error)
{
  IrcSettings settings;
  settings.tls = options.tls;
  // The port passed along follows the tls option: 6697 with it, 6667 without.
  if (!aolclient::ParseServerAddress(options.server, QStringLiteral("irc"), options.tls ? kTlsPort : kPlainPort,
                                     settings.host, settings.port, error))
    return std::nullopt;

  if (!options.caFile.isEmpty() && !aolclient::ReadCaFile(options.caFile, settings.extraCaPem, error))
    return std::nullopt;

  // "#room KEY", as IRC writes a channel with its key; a key given on its own wins.
  settings.room = room;
  const QString trimmed = room.trimmed();
  // Only a prefixed name is split: "#den abc" gives room "#den" and key "abc", while "My Den"
  // stays whole, as its space belongs to the room's name.
  if ((trimmed.startsWith(u'#') || trimmed.startsWith(u'&')) && trimmed.contains(u' ')) {
    settings.room = trimmed.section(u' ', 0, 0);
    settings.roomKey = trimmed.section(u' ', 1).trimmed();
  }
  if (!options.roomKey.isEmpty())
    settings.roomKey = options.roomKey;
  // Checked after both sources of the key are settled, so one test covers either. An empty key
  // passes and means none.
  if (std::ranges::any_of(settings.roomKey,
                          [](QChar c) { return c.isSpace() || c == u',' || c.category() == QChar::Other_Control; })) {
    error = QStringLiteral("the room's key must hold no space, comma or control character");
    return std::nullopt;
  }
  // An empty room is allowed. The channel worked out here serves only as a test; the settings keep
  // the room as it was written.
  if (!settings.room.isEmpty() && HomeChannelFor(settings.room).isEmpty()) {
    error = QStringLiteral("the room '%1' cannot be a channel on IRC (at most %2 characters, no spaces, commas, "
                           "colons or control characters)")
                .arg(room)
                .arg(kChannelLength);
    return std::nullopt;
  }

  if (!options.passwordFile.isEmpty()) {
    // Read once, now, and kept for every sign-on: a file that cannot be read is told at the start,
    // and a pipe (--password-file <(...)) gives its password only once.
    settings.password = ReadPasswordFile(options.passwordFile, error);
    if (settings.password.isEmpty())
      return std::nullopt;
    settings.passwordFile = options.passwordFile;
  } else {
    settings.password = TakePasswordFromEnvironment();
  }
  settings.account = options.account.trimmed();
  if (!settings.account.isEmpty() && !settings.HasPassword()) {
    error = QStringLiteral("account %1 needs a password: a password-file, or %2 set")
                .arg(settings.account, QLatin1String(kIrcPasswordVariable));
    return std::nullopt;
  }
  return settings;
}

QString IrcSettings::Password(QString& error) const
{
  // The password already held wins, so the file is read again only if none was kept; otherwise
  // error is left untouched.
  return password.isEmpty() && !passwordFile.isEmpty() ? ReadPasswordFile(passwordFile, error) : password;
}

QStringList PasswordWarnings(const IrcSettings& settings)
{
  QStringList warnings;
  if (!settings.HasPassword())
    return warnings;
  if (!settings.passwordFile.isEmpty()) {
    struct stat status {};
    // Mode 0640 has the group's read bit and warns, 0600 does not. A file whose status can't be
    // had gives no warning.
    if (::stat(QFile::encodeName(settings.passwordFile).constData(), &status) == 0 &&
        (status.st_mode & (S_IRGRP | S_IROTH)) != 0)
      warnings
          << QStringLiteral("password-file %1 can be read by other users; chmod 600 it").arg(settings.passwordFile);
  }
  // An account's password goes by SASL, whose negotiation warns of a connection without TLS itself.
  if (!settings.tls && settings.account.isEmpty())
    warnings << QStringLiteral("the password goes to %1 without TLS, readable on the way; --tls protects it")
                    .arg(settings.host);
  return warnings;
}

QString ChannelForRoom(const QString& room)
{
  // Spaces go and letters are lowered before the prefix is added: "Town Square" becomes
  // "#townsquare". Only the plain space is removed, so a tab inside the name still makes it fail,
  // and the result is empty.
  QString key = room;
  key.remove(u' ');
  key = key.toLower();
  if (key.isEmpty())
    return QString();
  key.prepend(u'#');
  return IsChannelName(key) ? key : QString();
}

// A "&" stays on, so that HomeChannelFor can still tell such a channel from a "#" one.
QString RoomName(const QString& channel) { return channel.startsWith(u'#') ? channel.mid(1) : channel; }

QString HomeChannelFor(const QString& room)
{
  // A name with its own prefix keeps its case and is never repaired: "#Town Square" is refused for
  // its space, where "Town Square" would be accepted.
  const QString name = room.trimmed();
  if (name.startsWith(u'#') || name.startsWith(u'&'))
    return IsChannelName(name) ? name : QString();
  return ChannelForRoom(room);
}

} // namespace irc

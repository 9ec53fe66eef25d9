#include "platform/irc/IrcSettings.h"

#include "platform/settings/Settings.h"

#include <QFile>
#include <QHostAddress>

namespace irc {

namespace {

constexpr quint16 kPlainPort = 6667;
constexpr quint16 kTlsPort = 6697;

bool IsTrue(const QString& value)
{
  const QString v = value.trimmed().toLower();
  return v == u"1" || v == u"true" || v == u"yes" || v == u"on";
}

/** Splits "HOST[:PORT]" or "[IPv6][:PORT]"; false when it is malformed. */
bool ParseServer(const QString& server, bool tls, QString& host, quint16& port, QString& error)
{
  const QString text = server.trimmed();
  QString portText;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close < 0) {
      error = QStringLiteral("irc server '%1': missing ']'").arg(text);
      return false;
    }
    host = text.mid(1, close - 1);
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(u':')) {
      error = QStringLiteral("irc server '%1': expected ':PORT' after ']'").arg(text);
      return false;
    }
    portText = rest.mid(1);
    if (rest == u":") {
      error = QStringLiteral("irc server '%1': empty port").arg(text);
      return false;
    }
  } else if (text.count(u':') == 1) {
    const qsizetype colon = text.indexOf(u':');
    host = text.left(colon);
    portText = text.mid(colon + 1);
    if (portText.isEmpty()) {
      error = QStringLiteral("irc server '%1': empty port").arg(text);
      return false;
    }
  } else {
    host = text; // a host name, or a bare IPv6 address without a port
  }
  if (host.isEmpty() || host.contains(u' ')) {
    error = QStringLiteral("irc server '%1': no host name").arg(text);
    return false;
  }
  port = tls ? kTlsPort : kPlainPort;
  if (!portText.isEmpty()) {
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
      error = QStringLiteral("irc server '%1': the port must be a number from 1 to 65535").arg(text);
      return false;
    }
    port = static_cast<quint16>(value);
  }
  return true;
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
  return options;
}

std::optional<IrcSettings> MakeIrcSettings(const IrcOptions& options, const QString& room, QString& error)
{
  IrcSettings settings;
  settings.tls = options.tls;
  settings.room = room;
  if (!ParseServer(options.server, options.tls, settings.host, settings.port, error))
    return std::nullopt;

  if (!options.caFile.isEmpty()) {
    QFile file(options.caFile);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("ca-file %1: %2").arg(options.caFile, file.errorString());
      return std::nullopt;
    }
    // The certificates are parsed when connecting, once the application's TLS support is loaded.
    settings.extraCaPem = file.readAll();
    if (!settings.extraCaPem.contains("-----BEGIN CERTIFICATE-----")) {
      error = QStringLiteral("ca-file %1: no PEM certificate in it").arg(options.caFile);
      return std::nullopt;
    }
  }

  if (!options.passwordFile.isEmpty()) {
    QFile file(options.passwordFile);
    // Unbuffered: no copy of the password stays behind in a read buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
      error = QStringLiteral("password-file %1: %2").arg(options.passwordFile, file.errorString());
      return std::nullopt;
    }
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    settings.password = QString::fromUtf8(line);
    line.fill('\0');
    if (settings.password.isEmpty()) {
      error = QStringLiteral("password-file %1: the first line is empty").arg(options.passwordFile);
      return std::nullopt;
    }
  } else {
    settings.password = qEnvironmentVariable(kIrcPasswordVariable);
  }
  settings.account = options.account.trimmed();
  if (!settings.account.isEmpty() && settings.password.isEmpty()) {
    error = QStringLiteral("account %1 needs a password: a password-file, or %2 set")
                .arg(settings.account, QLatin1String(kIrcPasswordVariable));
    return std::nullopt;
  }
  return settings;
}

} // namespace irc

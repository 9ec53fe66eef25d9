#include "platform/aolclient/ServerAddress.h"

namespace aolclient {

bool ParseServerAddress(const QString& server, const QString& network, quint16 defaultPort, QString& host,
                        quint16& port, QString& error)
{
  const QString text = server.trimmed();
  QString portText;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close < 0) {
      error = QStringLiteral("%1 server '%2': missing ']'").arg(network, text);
      return false;
    }
    host = text.mid(1, close - 1);
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(u':')) {
      error = QStringLiteral("%1 server '%2': expected ':PORT' after ']'").arg(network, text);
      return false;
    }
    portText = rest.mid(1);
    if (rest == u":") {
      error = QStringLiteral("%1 server '%2': empty port").arg(network, text);
      return false;
    }
  } else if (text.count(u':') == 1) {
    const qsizetype colon = text.indexOf(u':');
    host = text.left(colon);
    portText = text.mid(colon + 1);
    if (portText.isEmpty()) {
      error = QStringLiteral("%1 server '%2': empty port").arg(network, text);
      return false;
    }
  } else {
    host = text; // a host name, or a bare IPv6 address without a port
  }
  if (host.isEmpty() || host.contains(u' ')) {
    error = QStringLiteral("%1 server '%2': no host name").arg(network, text);
    return false;
  }
  port = defaultPort;
  if (!portText.isEmpty()) {
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
      error = QStringLiteral("%1 server '%2': the port must be a number from 1 to 65535").arg(network, text);
      return false;
    }
    port = static_cast<quint16>(value);
  }
  return true;
}

} // namespace aolclient

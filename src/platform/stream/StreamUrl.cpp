#include "platform/stream/StreamUrl.h"

namespace stream {

namespace {

const QString kPlainScheme = QStringLiteral("icecast://");
const QString kTlsScheme = QStringLiteral("icecasts://");

bool IsAsciiAlnum(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsHostNameChar(QChar c) { return IsAsciiAlnum(c) || c == u'-' || c == u'.'; }

bool IsIpv6Char(QChar c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
         c == u'.';
}

bool IsMountChar(QChar c) { return IsAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'/'; }

bool AllOf(const QString& text, bool (*accept)(QChar))
{
  for (const QChar c : text)
    if (!accept(c))
      return false;
  return true;
}

} // namespace

std::optional<StreamTarget> ParseStreamUrl(const QString& url, QString& error)
{
  const QString text = url.trimmed();
  StreamTarget target;
  QString rest;
  if (text.startsWith(kTlsScheme, Qt::CaseInsensitive)) {
    target.tls = true;
    rest = text.mid(kTlsScheme.size());
  } else if (text.startsWith(kPlainScheme, Qt::CaseInsensitive)) {
    rest = text.mid(kPlainScheme.size());
  } else {
    error = QStringLiteral("stream '%1': expected icecast://HOST[:PORT]/MOUNT or icecasts://...").arg(text);
    return std::nullopt;
  }

  const qsizetype slash = rest.indexOf(u'/');
  const QString authority = slash < 0 ? rest : rest.left(slash);
  if (authority.contains(u'@')) {
    error = QStringLiteral("the stream's address must not hold a user or password: give the password with "
                           "--stream-password-file FILE or TUNZEL_STREAM_PASSWORD");
    return std::nullopt;
  }
  QString portText;
  bool hasPort = false;
  if (authority.startsWith(u'[')) {
    const qsizetype close = authority.indexOf(u']');
    if (close < 0) {
      error = QStringLiteral("stream '%1': missing ']'").arg(text);
      return std::nullopt;
    }
    target.host = authority.mid(1, close - 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty() && !after.startsWith(u':')) {
      error = QStringLiteral("stream '%1': expected ':PORT' after ']'").arg(text);
      return std::nullopt;
    }
    hasPort = !after.isEmpty();
    portText = after.mid(1);
    if (target.host.isEmpty() || !target.host.contains(u':') || !AllOf(target.host, &IsIpv6Char)) {
      error = QStringLiteral("stream '%1': '%2' is no IPv6 address").arg(text, target.host);
      return std::nullopt;
    }
  } else {
    const qsizetype colon = authority.indexOf(u':');
    target.host = colon < 0 ? authority : authority.left(colon);
    hasPort = colon >= 0;
    portText = colon < 0 ? QString() : authority.mid(colon + 1);
    if (target.host.isEmpty() || !AllOf(target.host, &IsHostNameChar) || target.host.startsWith(u'-') ||
        target.host.startsWith(u'.')) {
      error = QStringLiteral("stream '%1': no valid host name").arg(text);
      return std::nullopt;
    }
  }
  if (hasPort) {
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    const bool digitsOnly = !portText.isEmpty() && AllOf(portText, [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly || !ok || value == 0 || value > 65535) {
      error = QStringLiteral("stream '%1': the port must be a number from 1 to 65535").arg(text);
      return std::nullopt;
    }
    target.port = static_cast<quint16>(value);
  }

  target.mount = slash < 0 ? QString() : rest.mid(slash);
  if (target.mount.size() < 2) {
    error = QStringLiteral("stream '%1': no mount point (as in icecast://localhost:8000/tunzel.mp3)").arg(text);
    return std::nullopt;
  }
  if (!AllOf(target.mount, &IsMountChar)) {
    error = QStringLiteral("stream '%1': the mount point may hold only letters, digits and - . _ ~ /").arg(text);
    return std::nullopt;
  }
  return target;
}

namespace {
QString HostPortMount(const StreamTarget& target)
{
  const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
  return host + u':' + QString::number(target.port) + target.mount;
}
} // namespace

QString SourceUrl(const StreamTarget& target) { return (target.tls ? kTlsScheme : kPlainScheme) + HostPortMount(target); }

QString ListenerUrl(const StreamTarget& target)
{
  return (target.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + HostPortMount(target);
}

} // namespace stream

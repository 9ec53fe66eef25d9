/*
 * Turns the text of a stream address into a StreamTarget, and writes a target back out as a source
 * or listener address. ParseStreamUrl takes off the scheme, cuts the rest at its first slash into
 * authority and mount, and hands the authority to one of two host parsers. These pass a port on as
 * plain text, which ParsePort then checks. The steps fill one local target and set `error` when
 * they fail, so a half-filled target never reaches the caller.
 */
#include "platform/stream/StreamUrl.h"

#include <algorithm>

namespace stream {

namespace {

const QString kPlainScheme = QStringLiteral("icecast://");
const QString kTlsScheme = QStringLiteral("icecasts://");

bool IsAsciiAlnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

bool IsHostNameChar(QChar c) { return IsAsciiAlnum(c) || c == u'-' || c == u'.'; }

bool IsIpv6Char(QChar c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

bool IsMountChar(QChar c) { return IsAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'/'; }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// True for an empty text, so callers test for emptiness themselves.
bool AllOf(const QString& text, bool (*accept)(QChar)) { return std::ranges::all_of(text, accept); }

/** The part after the scheme, with target.tls set; nothing (and `error`) for another scheme. */
std::optional<QString> AfterScheme(const QString& text, StreamTarget& target, QString& error)
{
  // The schemes differ at their eighth character ('s' against ':'), so neither is a prefix of the
  // other and the order of the two tests is free. The plain branch relies on target.tls being
  // false by default.
  if (text.startsWith(kTlsScheme, Qt::CaseInsensitive)) {
    target.tls = true;
    return text.mid(kTlsScheme.size());
  }
  if (text.startsWith(kPlainScheme, Qt::CaseInsensitive))
    return text.mid(kPlainScheme.size());
  error = QStringLiteral("stream '%1': expected icecast://HOST[:PORT]/MOUNT or icecasts://...").arg(text);
  return std::nullopt;
}

/** "[v6]" or "[v6]:PORT": target.host and, when there is one, `port`; false (and `error`) when malformed. */
bool ParseBracketedHost(const QString& text, const QString& authority, StreamTarget& target,
                        std::optional<QString>& port, QString& error)
{
  const qsizetype close = authority.indexOf(u']');
  if (close < 0) {
    error = QStringLiteral("stream '%1': missing ']'").arg(text);
    return false;
  }
  // For "[::1]:9000", `close` is 4: the host is the 3 characters "::1" and `after` is ":9000".
  target.host = authority.mid(1, close - 1);
  const QString after = authority.mid(close + 1);
  if (!after.isEmpty() && !after.startsWith(u':')) {
    error = QStringLiteral("stream '%1': expected ':PORT' after ']'").arg(text);
    return false;
  }
  if (!after.isEmpty())
    port = after.mid(1);
  if (target.host.isEmpty() || !target.host.contains(u':') || !AllOf(target.host, &IsIpv6Char)) {
    error = QStringLiteral("stream '%1': '%2' is no IPv6 address").arg(text, target.host);
    return false;
  }
  return true;
}

/** "name" or "name:PORT": target.host and, when there is one, `port`; false (and `error`) when malformed. */
bool ParseNamedHost(const QString& text, const QString& authority, StreamTarget& target, std::optional<QString>& port,
                    QString& error)
{
  // The first colon decides: "a:1:2" leaves the port "1:2", which ParsePort refuses, and an IPv6
  // address without brackets such as "::1" leaves an empty host, refused below.
  const qsizetype colon = authority.indexOf(u':');
  target.host = colon < 0 ? authority : authority.left(colon);
  // "localhost:" sets `port` to an empty text, which ParsePort refuses; only a missing colon keeps
  // the default port.
  if (colon >= 0)
    port = authority.mid(colon + 1);
  if (target.host.isEmpty() || !AllOf(target.host, &IsHostNameChar) || target.host.startsWith(u'-') ||
      target.host.startsWith(u'.')) {
    error = QStringLiteral("stream '%1': no valid host name").arg(text);
    return false;
  }
  return true;
}

/** target.port from `port`: digits only, 1 to 65535; false (and `error`) otherwise. */
bool ParsePort(const QString& text, const QString& port, StreamTarget& target, QString& error)
{
  bool ok = false;
  const uint value = port.toUInt(&ok);
  // The digit test refuses forms that toUInt itself takes, such as "+80", and `ok` is false for a
  // number too big for uint. 70000 passes both, so the range test must stop it before the cast
  // below would turn it into 4464.
  if (port.isEmpty() || !AllOf(port, &IsDigit) || !ok || value == 0 || value > 65535) {
    error = QStringLiteral("stream '%1': the port must be a number from 1 to 65535").arg(text);
    return false;
  }
  target.port = static_cast<quint16>(value);
  return true;
}

} // namespace

std::optional<StreamTarget> ParseStreamUrl(const QString& url, QString& error)
{
  const QString text = url.trimmed();
  StreamTarget target;
  const std::optional<QString> rest = AfterScheme(text, target, error);
  if (!rest)
    return std::nullopt;

  const qsizetype slash = rest->indexOf(u'/');
  const QString authority = slash < 0 ? *rest : rest->left(slash);
  // Comes before the host parsers because their errors quote the whole address.
  if (authority.contains(u'@')) {
    error = QStringLiteral("the stream's address must not hold a user or password: give the password with "
                           "--stream-password-file FILE or TUNZEL_STREAM_PASSWORD");
    return std::nullopt;
  }
  std::optional<QString> port;
  const bool hostParsed = authority.startsWith(u'[') ? ParseBracketedHost(text, authority, target, port, error)
                                                     : ParseNamedHost(text, authority, target, port, error);
  if (!hostParsed || (port && !ParsePort(text, *port, target, error)))
    return std::nullopt;

  // The mount keeps its leading slash, so HostPortMount can append it directly after the port. A
  // lone "/" has size 1 and counts as no mount.
  target.mount = slash < 0 ? QString() : rest->mid(slash);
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
  // A colon is enough to tell an IPv6 host, since ParseNamedHost never lets one into a name. Host
  // "::1" with port 8000 and mount "/a.mp3" gives "[::1]:8000/a.mp3"; the port is written even
  // when it is the default.
  const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
  return host + u':' + QString::number(target.port) + target.mount;
}
} // namespace

QString SourceUrl(const StreamTarget& target)
{
  return (target.tls ? kTlsScheme : kPlainScheme) + HostPortMount(target);
}

QString ListenerUrl(const StreamTarget& target)
{
  return (target.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + HostPortMount(target);
}

} // namespace stream

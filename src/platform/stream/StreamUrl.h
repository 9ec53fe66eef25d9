#pragma once

#include <QString>

#include <optional>

namespace stream {

/** An Icecast mount that tunzel sends its stream to, as `icecast://HOST[:PORT]/MOUNT` names it. */
struct StreamTarget {
  /** `icecasts://`: TLS to the server, its certificate verified. */
  bool tls = false;
  /** A host name or an IP address, without the brackets of an IPv6 address. */
  QString host;
  quint16 port = 8000;
  /** The mount point: "/" and at least one more character. */
  QString mount;

  bool operator==(const StreamTarget&) const = default;
};

/** The port a URL without one means. */
inline constexpr quint16 kDefaultStreamPort = 8000;

/**
 * Parses `icecast://HOST[:PORT]/MOUNT` or `icecasts://...` (the scheme in any case; HOST may be
 * `[IPv6]`). Nothing, with `error` telling what is wrong, for anything else: another scheme, an empty
 * or malformed host, a port outside 1 to 65535, no mount, a query or fragment, a mount with a blank
 * or a character other than letters, digits and "-._~/". A user name or password in the URL is
 * refused, and the error then does not repeat the URL, which holds the secret.
 */
std::optional<StreamTarget> ParseStreamUrl(const QString& url, QString& error);

/** The mount's address as tunzel names it in its messages: `icecast[s]://HOST:PORT/MOUNT`. */
QString SourceUrl(const StreamTarget& target);

/** The address a listener opens: `http://HOST:PORT/MOUNT` (https with TLS), IPv6 hosts bracketed. */
QString ListenerUrl(const StreamTarget& target);

} // namespace stream

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class Settings;
}

namespace mumble {

/** Where the chat client finds its Mumble server, who it is there, and how it paces and watches the connection. */
struct MumbleSettings {
  QString host;
  quint16 port = 64738;
  /**
   * PEM text of the CA certificates the server's certificate must verify against (with the host name);
   * empty: the server's certificate is pinned by its fingerprint on first use instead.
   */
  QByteArray caPem;
  /** The server password given as it is (from the environment), or empty. Never shown or written anywhere. */
  QString password;
  /** A file whose first line is the server password, read afresh for each sign-on; empty: none. */
  QString passwordFile;
  /** The channel to stand in: a name, or a path from the root such as "Music/Lounge". */
  QString room;
  /**
   * The user's own folder for the client certificate (identity.pem) and the servers' pinned fingerprints
   * (known_servers); made for the user alone when missing.
   */
  QString configDir;

  /**
   * The server's limit on text messages (and on moves): a burst, then so many a second (mumble-server's
   * defaults), and the seconds of the network's jitter kept as a margin (see MumblePacer).
   */
  int textBurst = 5;
  double textPerSecond = 1.0;
  double textMargin = 0.25;
  /** Seconds between pings, and of silence from the server after which the connection counts as lost. */
  double pingInterval = 5.0;
  double silenceTimeout = 30.0;
  /** Seconds the connection and its handshake may take, and then for the server's welcome (ServerSync). */
  double connectTimeout = 10.0;
  double syncTimeout = 30.0;
  /** The wait before the first reconnection; it doubles with each failure up to `retryMax`. */
  double retryFirst = 1.0;
  double retryMax = 60.0;

  bool HasPassword() const { return !password.isEmpty() || !passwordFile.isEmpty(); }
  /**
   * The password for this sign-on: the password file's first line, read now, or `password`. Empty, with
   * `error` telling which file failed, when the file cannot be read. The caller wipes it once sent.
   */
  QString Password(QString& error) const;
  /** "HOST:PORT", with an IPv6 address in brackets. */
  QString Address() const;
};

/** The Mumble server as the command line or the settings file name it, before anything is read. */
struct MumbleOptions {
  /** "HOST", "HOST:PORT" or "[IPv6]:PORT"; empty: no Mumble. */
  QString server;
  QString caFile;
  QString passwordFile;
};

/** The settings file's keys: mumble, ca-file and password-file at the top of tunzel.ini. */
MumbleOptions MumbleOptionsFromSettings(const platform::Settings& settings);

/**
 * The settings for `options`, entering `room`, keeping the identity in `configDir`: the address parsed
 * (port 64738 when none is given), the CA file read (it must hold a PEM certificate), the password read
 * from the password file or, without one, from TUNZEL_MUMBLE_PASSWORD (then removed from the environment).
 * Nothing, with `error`, when the
 * address is malformed, the room names no channel, or a file cannot be read. The error never holds the password.
 */
std::optional<MumbleSettings> MakeMumbleSettings(const MumbleOptions& options, const QString& room,
                                                 const QString& configDir, QString& error);

/** One line for a password file that the group or others may read; nothing otherwise. */
QStringList PasswordWarnings(const MumbleSettings& settings);

/** The parts of a channel path ("Music/Lounge"), blanks around each removed; empty parts dropped. */
QStringList ChannelPath(const QString& room);

/** What `.listen` gives on the server of `settings` standing in `channel` (a path): "mumble://HOST:PORT/CHANNEL". */
QString ListenUrl(const MumbleSettings& settings, const QString& channel);

/** The environment variable that may hold the server password. */
inline constexpr char kMumblePasswordVariable[] = "TUNZEL_MUMBLE_PASSWORD";

} // namespace mumble

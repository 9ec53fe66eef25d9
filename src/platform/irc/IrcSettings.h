#pragma once

#include "platform/aolclient/Secrets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class Settings;
}

namespace irc {

/** Where the chat client finds its IRC network, and how it paces and watches the connection. */
struct IrcSettings {
  QString host;
  quint16 port = 6667;
  /** TLS with the server's certificate verified against the system's CAs and those of `extraCaPem`. */
  bool tls = false;
  /** PEM text of CA certificates trusted besides the system's; read when connecting. */
  QByteArray extraCaPem;
  /**
   * The password (the password file's first line, read once at the start, or the environment's), or
   * empty. Never shown or written anywhere; Password() is the one to send.
   */
  QString password;
  /** The file the password came from (for its warnings); read only when `password` is empty. */
  QString passwordFile;
  /** The account to log in to with SASL while signing on; empty for none. The password is then the account's. */
  QString account;
  /** The room entered once signed on, and re-entered after a reconnection until another is entered. */
  QString room;
  /** The key its channel is joined with; empty for none. */
  QString roomKey;

  /** Lines sent at once before the pace sets in, and the seconds between lines after that. */
  int floodBurst = 5;
  double floodInterval = 2.0;
  /** Seconds of silence from the server before we ask it with a PING, and for its answer. */
  double pingAfter = 30.0;
  double pingTimeout = 30.0;
  /**
   * Seconds a connection may take to be made (with TLS: the handshake done), and then for the
   * server's first line; a TLS port that is plain, or a server that says nothing, fails within it.
   */
  double connectTimeout = 10.0;
  /** Seconds from the connection until the server welcomes us, while it says something. */
  double registerTimeout = 60.0;
  /** Seconds after which tunzel's own line that could not go out (no connection, out of the channel) is dropped. */
  double staleAfter = 30.0;
  /** Seconds between two tries to take the wanted nick back while another holds it. */
  double nickReclaimEvery = 60.0;
  /** The wait before the first reconnection; it doubles with each failure up to `retryMax`. */
  double retryFirst = 1.0;
  double retryMax = 60.0;

  /** Whether a password is to be sent at sign-on. */
  bool HasPassword() const { return !password.isEmpty() || !passwordFile.isEmpty(); }
  /**
   * The password for this sign-on: `password`, or without it the password file's first line, read
   * now. Empty, with `error` telling which file failed, when the file cannot be read. The caller
   * wipes it (WipeSecret) as soon as it has been sent.
   */
  QString Password(QString& error) const;
};

using aolclient::ReadPasswordFile;
using aolclient::WipeSecret;

/** The IRC connection as the command line or the settings file name it, before anything is read. */
struct IrcOptions {
  /** "HOST", "HOST:PORT" or "[IPv6]:PORT"; empty: no IRC, the room stays in this process. */
  QString server;
  bool tls = false;
  /** A PEM file of CA certificates trusted besides the system's. */
  QString caFile;
  /** A file whose first line is the password: the account's with an account, else the server's. */
  QString passwordFile;
  /** The account to log in to (SASL PLAIN); empty for none. */
  QString account = {};
  /** The key of the room's channel; empty for none (a room given as "#room KEY" carries its own). */
  QString roomKey = {};
};

/** The settings file's keys: irc, tls, ca-file, password-file, account and room-key at the top of tunzel.ini. */
IrcOptions IrcOptionsFromSettings(const platform::Settings& settings);

/**
 * The settings for `options`: the server address parsed (port 6667, or 6697 with TLS, when none is
 * given), the CA file read (it must hold a PEM certificate), and the password read once from the password file or,
 * without one, taken from the environment variable TUNZEL_IRC_PASSWORD, which is then wiped and removed. Nothing, with
 * `error` telling what failed, when the address is malformed, a file cannot be read, or an account has no password. The
 * error never holds the password.
 */
std::optional<IrcSettings> MakeIrcSettings(const IrcOptions& options, const QString& room, QString& error);

/**
 * One line each for what puts the password at risk: a password file that the group or others may
 * read, a password sent without TLS. Nothing when there is no password.
 */
QStringList PasswordWarnings(const IrcSettings& settings);

/**
 * The channel of a room entered by name: "#" + its comparison form (spaces removed, lower-cased);
 * empty when the name can make no channel.
 */
QString ChannelForRoom(const QString& room);
/**
 * The channel of the room tunzel starts in: a name that opens with "#" or "&" is that channel, as
 * typed; any other is ChannelForRoom. Empty when no server could take it.
 */
QString HomeChannelFor(const QString& room);
/** The room's name as the client shows it: the channel without its "#". */
QString RoomName(const QString& channel);

/** The environment variable that may hold the server password. */
inline constexpr char kIrcPasswordVariable[] = "TUNZEL_IRC_PASSWORD";

} // namespace irc

#pragma once

#include <QByteArray>
#include <QString>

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
  /** The server password, or empty for none; with an account, the account's password. Never shown or written anywhere. */
  QString password;
  /** The account to log in to with SASL while signing on; empty for none. */
  QString account;
  /** The room entered once signed on, and re-entered after a reconnection until another is entered. */
  QString room;

  /** Lines sent at once before the pace sets in, and the seconds between lines after that. */
  int floodBurst = 5;
  double floodInterval = 2.0;
  /** Seconds of silence from the server before we ask it with a PING, and for its answer. */
  double pingAfter = 90.0;
  double pingTimeout = 60.0;
  /** Seconds a connection may take from the first attempt until the server welcomes us. */
  double connectTimeout = 30.0;
  /** The wait before the first reconnection; it doubles with each failure up to `retryMax`. */
  double retryFirst = 1.0;
  double retryMax = 60.0;
};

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
};

/** The settings file's keys: irc, tls, ca-file, password-file and account at the top of tunzel.ini. */
IrcOptions IrcOptionsFromSettings(const platform::Settings& settings);

/**
 * The settings for `options`: the server address parsed (port 6667, or 6697 with TLS, when none is
 * given), the CA file read (it must hold a PEM certificate), and the password read from the password file or, without
 * one, from the environment variable TUNZEL_IRC_PASSWORD. Nothing, with `error` telling what failed, when the address
 * is malformed, a file cannot be read, or an account has no password. The error never holds the password.
 */
std::optional<IrcSettings> MakeIrcSettings(const IrcOptions& options, const QString& room, QString& error);

/** The environment variable that may hold the server password. */
inline constexpr char kIrcPasswordVariable[] = "TUNZEL_IRC_PASSWORD";

} // namespace irc

#pragma once

#include "platform/irc/IrcSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSslSocket;

namespace irc {

struct IrcMessage;

/**
 * One connection to an IRC server at a time, plain or TLS, on Qt's sockets of the loop's thread:
 * connecting, reading the server's lines and writing ours never block. With TLS the server's
 * certificate is verified (system CAs plus the settings' extra ones, and the host name); a
 * certificate that does not verify ends the attempt, and there is no way to accept it anyway.
 *
 * A server that floods cannot hold the loop or fill the memory: the lines are handled in batches,
 * with the loop's other events run between them, and what the socket buffers is bounded (the rest
 * waits in the network). A server that reads nothing of what we send cannot either: past a bound of
 * unsent bytes the connection ends.
 */
class IrcConnection {
public:
  /** The connection is up (for TLS: the handshake is done and the certificate verified). */
  std::function<void()> onConnected;
  /** A line arrived from the server. */
  std::function<void(const IrcMessage& message)> onMessage;
  /** The attempt failed or the connection ended; `reason` says why. Once per Open, never after Close. */
  std::function<void(const QString& reason)> onClosed;

  explicit IrcConnection(const IrcSettings& settings);
  ~IrcConnection();
  IrcConnection(const IrcConnection&) = delete;
  IrcConnection& operator=(const IrcConnection&) = delete;

  /** Starts a new attempt, ending any connection there was. */
  void Open();
  /**
   * Ends the connection without a word to onClosed. `graceful`: what has been written still goes
   * out before the socket closes.
   */
  void Close(bool graceful = false);
  /** Writes one serialised line; nothing when there is no connection. */
  void Send(const QByteArray& line);
  /** Connected, but the TLS handshake is not done yet. */
  bool Handshaking() const;

private:
  void ReadLines();
  void ReadLater();
  void Ended(const QString& reason);
  void Release(bool graceful);

  const IrcSettings& m_settings;
  QSslSocket* m_socket = nullptr;
  QByteArray m_partial;
  qsizetype m_start = 0; // where the next unread line begins in m_partial
  QString m_sslErrors;
  bool m_up = false;
  bool m_readScheduled = false;
  bool m_choked = false; // more waits unsent than is kept: the connection is ending
  // What this object posts to the loop for itself goes to this context: a socket may outlive the
  // connection (a graceful close), and what is posted here is dropped when the connection goes.
  QObject m_context;
};

} // namespace irc

#pragma once

#include "platform/mumble/MumbleFrames.h"
#include "platform/mumble/MumbleSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QSslSocket;

namespace mumble {

/**
 * One TLS connection to a Mumble server at a time, on Qt's sockets of the loop's thread; nothing
 * blocks. The client presents its certificate (LoadIdentity in the settings' folder). The server's
 * certificate is verified against the CAs of the settings, with the host name, when there are any;
 * otherwise its fingerprint is kept on first use (KnownServers) and a different one is refused with
 * the file to edit should the change be expected. A connection counts as made only once the server's
 * certificate is accepted; nothing is sent before.
 */
class MumbleConnection {
public:
  /** The connection is up and the server's certificate accepted. */
  std::function<void()> onConnected;
  /** A frame arrived from the server. */
  std::function<void(std::uint16_t type, const QByteArray& payload)> onFrame;
  /** The attempt failed or the connection ended; `reason` says why. Once per Open, never after Close. */
  std::function<void(const QString& reason)> onClosed;
  /** Something the owner should know once that is no failure (a certificate made, a server pinned). */
  std::function<void(const QString& note)> onNote;

  MumbleConnection(const MumbleSettings& settings, QString name);
  ~MumbleConnection();
  MumbleConnection(const MumbleConnection&) = delete;
  MumbleConnection& operator=(const MumbleConnection&) = delete;

  /** Starts a new attempt, ending any connection there was. */
  void Open();
  /** Ends the connection without a word to onClosed; `graceful`: what was written still goes out. */
  void Close(bool graceful = false);
  /**
   * Ends the connection at the end of the program, when no loop runs any more to hand over what was
   * written: waits (at most two seconds) until it has gone out.
   */
  void Finish();
  /** Hands what was written to the network now, without waiting; for the end, when no loop does it. */
  void Flush();
  /** Writes one frame; nothing when there is no connection. */
  void Send(const QByteArray& frame);
  bool Up() const { return m_up; }
  /** Connected, but the handshake is not done. */
  bool Handshaking() const;
  /** Bytes written but not yet handed to the network. */
  qint64 Unsent() const;
  /** The last attempt ended because the server's certificate was refused. */
  bool CertificateRefused() const { return m_certificateRefused; }

private:
  void Encrypted();
  void ReadFrames();
  void Ended(const QString& reason);
  void Release(bool graceful);

  const MumbleSettings& m_settings;
  const QString m_name;
  QSslSocket* m_socket = nullptr;
  FrameReader m_reader;
  QString m_sslErrors;
  bool m_up = false;
  bool m_certificateRefused = false;
  bool m_identityNoted = false;
};

} // namespace mumble

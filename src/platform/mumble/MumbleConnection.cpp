/*
 * Runs one TLS connection at a time to a server and hands whole frames and changes of state to its
 * owner through callbacks. Open starts the attempt and returns; the socket's signals then lead
 * either to Encrypted, which judges the certificate and sets m_up, or to Ended. Nothing is read or
 * sent before m_up is set. The other paths give up m_socket through Release or Finish, and a null
 * m_socket marks the connection as idle. Only Ended reports through onClosed; a close that the
 * owner asks for is silent.
 */
#include "platform/mumble/MumbleConnection.h"

#include "platform/mumble/MumbleIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace mumble {

namespace {

/** How long a graceful close may take to hand over what was written. */
constexpr int kGracefulCloseMs = 3000;
/** What the socket may hold unread. */
constexpr qint64 kReadBufferBytes = qint64{1024} * 1024;

} // namespace

MumbleConnection::MumbleConnection(const MumbleSettings& settings, QString name)
    : m_settings(settings), m_name(std::move(name))
{
}

// Unsent bytes may still go out after this object is gone: Release leaves the socket to the event
// loop with its connections to `this` cut.
MumbleConnection::~MumbleConnection() { Release(true); }

void MumbleConnection::Open()
{
  Release(false);
  m_reader.Clear();
  m_sslErrors.clear();
  // Cleared here and not in Release, so the flag still holds when onClosed runs and until the next
  // opening.
  m_certificateRefused = false;
  m_socket = new QSslSocket;
  QSslSocket* socket = m_socket;
  socket->setReadBufferSize(kReadBufferBytes);
  QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { Encrypted(); });
  QObject::connect(socket, &QSslSocket::readyRead, socket, [this] { ReadFrames(); });
  QObject::connect(socket, &QSslSocket::sslErrors, socket, [this, socket](const QList<QSslError>& errors) {
    // Without a CA to check against, the certificate is judged by its fingerprint once the handshake is
    // done (Encrypted), as a server's own certificate is self-signed. With one, the errors are not
    // ignored: the handshake fails after this signal, and errorOccurred follows.
    if (m_settings.caPem.isEmpty()) {
      socket->ignoreSslErrors(errors);
      return;
    }
    QStringList texts;
    for (const QSslError& error : errors)
      texts << error.errorString();
    m_sslErrors = texts.join(QStringLiteral("; "));
  });
  // A failure can raise both errorOccurred and disconnected. The first to arrive gives the reason,
  // as Ended releases the socket and cuts its signals.
  QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError) {
    if (!m_sslErrors.isEmpty())
      m_certificateRefused = true;
    Ended(m_sslErrors.isEmpty() ? socket->errorString()
                                : QStringLiteral("the server's certificate is not accepted: ") + m_sslErrors);
  });
  QObject::connect(socket, &QSslSocket::disconnected, socket,
                   [this] { Ended(QStringLiteral("the server closed the connection")); });

  if (!QSslSocket::supportsSsl()) {
    // Put off to the event loop, so that onClosed does not run inside Open.
    QTimer::singleShot(0, socket, [this] { Ended(QStringLiteral("no TLS support is available to Qt")); });
    return;
  }
  QSslConfiguration configuration = socket->sslConfiguration();
  QString error;
  if (const auto identity = LoadIdentity(m_settings.configDir, m_name, error)) {
    configuration.setLocalCertificate(identity->certificate);
    configuration.setPrivateKey(identity->key);
    // Noted once for this object, not at each reopening, and marked as noted only if somebody was
    // there to hear it.
    if (!m_identityNoted && onNote) {
      m_identityNoted = true;
      onNote(QStringLiteral("signing on with the client certificate of %1").arg(IdentityFile(m_settings.configDir)));
    }
  } else if (onNote) {
    onNote(error + QStringLiteral("; signing on without a client certificate"));
  }
  if (m_settings.caPem.isEmpty()) {
    // No CA to check against: the certificate is judged by its fingerprint once the handshake is done.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
  } else {
    // Replaces the default list, so that only the authorities in caPem count.
    configuration.setCaCertificates(QSslCertificate::fromData(m_settings.caPem, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  }
  // Has to come before the connect, since the handshake uses the configuration set by then.
  socket->setSslConfiguration(configuration);
  socket->connectToHostEncrypted(m_settings.host, m_settings.port);
}

void MumbleConnection::Encrypted()
{
  if (m_settings.caPem.isEmpty()) {
    const QSslCertificate certificate = m_socket->peerCertificate();
    if (certificate.isNull()) {
      m_certificateRefused = true;
      Ended(QStringLiteral("the server showed no certificate"));
      return;
    }
    // The 32 bytes of the digest become 64 hex digits, the form that is compared and kept.
    const QByteArray fingerprint = certificate.digest(QCryptographicHash::Sha256).toHex();
    const KnownServers known(KnownServersFile(m_settings.configDir));
    QByteArray pinned;
    switch (known.Check(m_settings.Address(), fingerprint, pinned)) {
    case KnownServers::Verdict::Known:
      break;
    case KnownServers::Verdict::FirstUse: {
      QString error;
      // A fingerprint that cannot be kept is only noted; the connection goes on.
      if (!known.Remember(m_settings.Address(), fingerprint, error)) {
        if (onNote)
          onNote(QStringLiteral("cannot keep the server's fingerprint: ") + error);
      } else if (onNote) {
        onNote(QStringLiteral("the server's certificate (SHA-256 %1) is trusted from now on; it is kept in %2")
                   .arg(ShownFingerprint(fingerprint), known.File()));
      }
      break;
    }
    case KnownServers::Verdict::Changed:
      m_certificateRefused = true;
      Ended(QStringLiteral("the server's certificate has changed (SHA-256 %1, kept: %2); refused. If the change is "
                           "expected, remove the line of %3 from %4")
                .arg(ShownFingerprint(fingerprint), ShownFingerprint(pinned), m_settings.Address(), known.File()));
      return;
    }
  }
  // Set before the callback, so that onConnected can already Send.
  m_up = true;
  if (onConnected)
    onConnected();
}

void MumbleConnection::ReadFrames()
{
  if (!m_socket || !m_up)
    return;
  QSslSocket* socket = m_socket;
  m_reader.Append(socket->readAll());
  // onFrame may close or reopen the connection. The comparison then fails and the loop stops,
  // before frames of the old socket are taken for the new one's.
  while (m_socket == socket) {
    auto frame = m_reader.Next();
    if (!frame)
      break;
    if (onFrame)
      onFrame(frame->type, frame->payload);
  }
  if (m_socket == socket && m_reader.Broken())
    Ended(QStringLiteral("the server sent a message longer than any the protocol allows"));
}

// Releases before it reports, so that onClosed finds no socket and may call Open again. `reason`
// is therefore built by the caller while the socket still exists.
void MumbleConnection::Ended(const QString& reason)
{
  if (!m_socket)
    return;
  Release(false);
  if (onClosed)
    onClosed(reason);
}

void MumbleConnection::Close(bool graceful) { Release(graceful); }

void MumbleConnection::Flush()
{
  if (m_socket && m_up)
    m_socket->flush();
}

// Closes without needing the event loop, at the price of blocking. It deletes the socket directly,
// so it must not run inside one of that socket's signals.
void MumbleConnection::Finish()
{
  QSslSocket* socket = std::exchange(m_socket, nullptr);
  const bool up = std::exchange(m_up, false);
  if (!socket)
    return;
  // Nobody is told anything any more: the room is going away.
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  if (up && socket->state() == QAbstractSocket::ConnectedState) {
    socket->flush();
    // A wait that times out returns false and ends the loop, so a stalled peer costs about 100 ms
    // here; 20 waits that succeed take at most 2 s.
    for (int waits = 0; waits < 20 && socket->bytesToWrite() > 0 && socket->waitForBytesWritten(100); ++waits) {
    }
    socket->disconnectFromHost();
    // The disconnect may have completed at once, and waiting on an unconnected socket only draws a
    // warning from Qt.
    if (socket->state() != QAbstractSocket::UnconnectedState)
      socket->waitForDisconnected(500);
  }
  socket->abort();
  delete socket;
}

// Deletion is deferred because Ended gets here from the socket's own signals. A graceful close
// with bytes left lets the socket live on alone until it disconnects or 3 s pass, whichever is
// first; with none left it aborts like any other.
void MumbleConnection::Release(bool graceful)
{
  m_up = false;
  QSslSocket* socket = std::exchange(m_socket, nullptr);
  if (!socket)
    return;
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  if (graceful && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kGracefulCloseMs, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    return;
  }
  socket->abort();
  socket->deleteLater();
}

// Queues the frame without blocking; before m_up or after the end it is dropped without a word.
void MumbleConnection::Send(const QByteArray& frame)
{
  if (m_socket && m_up)
    m_socket->write(frame);
}

// False during host lookup and TCP connect; true from then until Encrypted has accepted the
// certificate.
bool MumbleConnection::Handshaking() const
{
  return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_up;
}

qint64 MumbleConnection::Unsent() const { return m_socket ? m_socket->bytesToWrite() : 0; }

} // namespace mumble

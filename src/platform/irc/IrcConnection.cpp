#include "platform/irc/IrcConnection.h"

#include "platform/irc/IrcMessage.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <vector>

namespace irc {

namespace {

/** A server line longer than this (tags included) is broken; it is never buffered without end. */
constexpr qsizetype kLineLimit = qsizetype{64} * 1024;
/** How long a graceful close may take to hand over what was written. */
constexpr int kGracefulCloseMs = 5000;
/** Lines handled before the loop's other events get their turn, and the bytes read at a time. */
constexpr int kBatchLines = 200;
constexpr qint64 kBatchBytes = qint64{64} * 1024;
/** What the socket may hold unread. */
constexpr qint64 kReadBufferBytes = qint64{1024} * 1024;
/** What may wait unsent while the server reads nothing; past it the connection ends. */
constexpr qint64 kUnsentBytes = qint64{1024} * 1024;

} // namespace

IrcConnection::IrcConnection(const IrcSettings& settings) : m_settings(settings) {}

IrcConnection::~IrcConnection() { Release(true); }

void IrcConnection::Open()
{
  Release(false);
  m_socket = new QSslSocket;
  QSslSocket* socket = m_socket;
  socket->setReadBufferSize(kReadBufferBytes);
  QObject::connect(socket, &QSslSocket::connected, socket, [this] {
    if (!m_settings.tls) {
      m_up = true;
      if (onConnected)
        onConnected();
    }
  });
  QObject::connect(socket, &QSslSocket::encrypted, socket, [this] {
    m_up = true;
    if (onConnected)
      onConnected();
  });
  QObject::connect(socket, &QSslSocket::readyRead, socket, [this] { ReadLines(); });
  QObject::connect(socket, &QSslSocket::sslErrors, socket, [this](const QList<QSslError>& errors) {
    // The errors are not ignored: the handshake fails after this signal, and errorOccurred follows.
    QStringList texts;
    for (const QSslError& error : errors)
      texts << error.errorString();
    m_sslErrors = texts.join(QStringLiteral("; "));
  });
  QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError) {
    const QString reason =
        m_sslErrors.isEmpty() ? socket->errorString() : QStringLiteral("certificate not accepted: ") + m_sslErrors;
    Ended(reason);
  });
  QObject::connect(socket, &QSslSocket::disconnected, socket,
                   [this] { Ended(QStringLiteral("the server closed the connection")); });

  if (!m_settings.tls) {
    socket->connectToHost(m_settings.host, m_settings.port);
    return;
  }
  if (!QSslSocket::supportsSsl()) {
    // Reported from the loop, like every other failure, never from inside Open.
    QTimer::singleShot(0, &m_context, [this, socket = QPointer<QSslSocket>(socket)] {
      if (socket && m_socket == socket)
        Ended(QStringLiteral("no TLS support is available to Qt"));
    });
    return;
  }
  QSslConfiguration configuration = socket->sslConfiguration();
  if (!m_settings.extraCaPem.isEmpty())
    configuration.addCaCertificates(QSslCertificate::fromData(m_settings.extraCaPem, QSsl::Pem));
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket->setSslConfiguration(configuration);
  socket->connectToHostEncrypted(m_settings.host, m_settings.port);
}

void IrcConnection::Close(bool graceful) { Release(graceful); }

void IrcConnection::Send(const QByteArray& line)
{
  if (!m_socket || !m_up || m_choked)
    return;
  if (m_socket->bytesToWrite() > kUnsentBytes) {
    // Ended from the loop, never inside the caller's Send: what it was doing finishes first.
    m_choked = true;
    QTimer::singleShot(0, &m_context, [this, socket = QPointer<QSslSocket>(m_socket)] {
      if (socket && m_socket == socket)
        Ended(QStringLiteral("the server read nothing of the last %1 KB sent to it").arg(kUnsentBytes / 1024));
    });
    return;
  }
  m_socket->write(line);
}

bool IrcConnection::Handshaking() const
{
  return m_socket && !m_up && m_socket->state() == QAbstractSocket::ConnectedState;
}

void IrcConnection::ReadLines()
{
  QSslSocket* const socket = m_socket;
  if (!socket)
    return;
  for (int handled = 0;;) {
    const qsizetype newline = m_partial.indexOf('\n', m_start);
    if (newline < 0) {
      m_partial.remove(0, m_start);
      m_start = 0;
      if (m_partial.size() > kLineLimit) {
        Ended(QStringLiteral("the server sent a line longer than %1 bytes").arg(kLineLimit));
        return;
      }
      if (socket->bytesAvailable() <= 0)
        return;
      if (handled >= kBatchLines)
        break;
      m_partial += socket->read(kBatchBytes);
      continue;
    }
    if (handled >= kBatchLines)
      break;
    QByteArray line = m_partial.mid(m_start, newline - m_start);
    m_start = newline + 1;
    ++handled;
    if (line.endsWith('\r'))
      line.chop(1);
    const auto message = IrcMessage::Parse(line);
    if (message && onMessage)
      onMessage(*message);
    if (m_socket != socket)
      return; // the line ended this connection; what followed it belongs to nobody
  }
  ReadLater();
}

void IrcConnection::ReadLater()
{
  if (m_readScheduled)
    return;
  m_readScheduled = true;
  QTimer::singleShot(0, &m_context, [this, socket = QPointer<QSslSocket>(m_socket)] {
    if (!socket || m_socket != socket)
      return; // a socket closed or being closed: the new one has its own reads
    m_readScheduled = false;
    ReadLines();
  });
}

void IrcConnection::Ended(const QString& reason)
{
  if (!m_socket)
    return;
  Release(false);
  if (onClosed)
    onClosed(reason);
}

void IrcConnection::Release(bool graceful)
{
  QSslSocket* socket = std::exchange(m_socket, nullptr);
  const bool wasUp = std::exchange(m_up, false);
  m_partial.clear();
  m_start = 0;
  m_readScheduled = false;
  m_choked = false;
  m_sslErrors.clear();
  if (!socket)
    return;
  // The socket may be in the middle of emitting one of its signals: it is deleted later, and from
  // now on none of its signals reaches this object.
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  if (graceful && wasUp) {
    socket->flush();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kGracefulCloseMs, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    return;
  }
  socket->abort();
  socket->deleteLater();
}

} // namespace irc

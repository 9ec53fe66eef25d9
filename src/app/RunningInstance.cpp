/*
 * Lets a second start ask the running one to show its windows, over a local socket in a folder
 * both know. AskToShow is the asking side and blocks its caller; an instance is the listening
 * side, driven by signals on the event loop. Each connection carries one request and one answer,
 * then the listener hangs up.
 */
#include "app/RunningInstance.h"

#include "system/diagnostics/ReportOnce.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cstdio>

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
constexpr int kAnswerWaitMs = 5000;
// A request is one short line; anything longer is not one.
constexpr qint64 kLongestRequest = 64;

} // namespace

QString RunningInstance::SocketPath(const QString& folder) { return folder + QStringLiteral("/tunzel.socket"); }

bool RunningInstance::AskToShow(const QString& folder, QString& error)
{
  if (folder.isEmpty()) {
    error = QStringLiteral("no folder to reach it in");
    return false;
  }
  QLocalSocket socket;
  socket.connectToServer(SocketPath(folder));
  if (!socket.waitForConnected(kAnswerWaitMs)) {
    error = socket.errorString();
    return false;
  }
  socket.write(kShow);
  QByteArray answer;
  // The wait starts anew for each piece; a timeout or hang-up leaves the answer incomplete, which
  // fails the comparison below.
  while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerWaitMs))
    answer += socket.read(kLongestRequest);
  if (answer != kShown) {
    error = QStringLiteral("it did not answer");
    return false;
  }
  return true;
}

RunningInstance::RunningInstance(const QString& folder, std::function<void()> onShow)
    : m_onShow(std::move(onShow)), m_server(std::make_unique<QLocalServer>())
{
  if (folder.isEmpty())
    return;
  const QString path = SocketPath(folder);
  // This process holds the lock, so a socket left there is from one that has ended.
  QLocalServer::removeServer(path);
  // Set before listen, which creates the socket with these access rights.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    platform::ReportOnce("desktop", "cannot listen on " + path.toStdString(), m_server->errorString().toStdString(),
                         "a second start will not find this one");
    return;
  }
  QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Peeking leaves a partial request in place: "sh" waits, and "show\n" is then seen whole.
        // The one extra byte tells a request of 64 from a longer one, dropped at 65.
        QByteArray request = socket->peek(kLongestRequest + 1);
        if (!request.contains('\n') && request.size() <= kLongestRequest)
          return;
        socket->read(request.size());
        if (request.startsWith(kShow)) {
          socket->write(kShown);
          m_onShow();
        }
        socket->disconnectFromServer();
      });
    }
  });
}

RunningInstance::~RunningInstance()
{
  if (m_server->isListening())
    m_server->close();
}

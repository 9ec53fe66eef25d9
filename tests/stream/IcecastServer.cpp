#include "stream/IcecastServer.h"
#include "support/TestDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <unistd.h>

namespace {

constexpr int kPatienceMs = 60000;
/** A start takes well under a second; one that has not said so in this long will not. */
constexpr int kStartPatienceMs = 20000;
/**
 * icecast2 2.4.4 now and then crashes (SIGSEGV) on a request that comes right after it said
 * "server started" (about one start in 13); a second later it does not. It is given that second,
 * and a crash within it is a failed start.
 */
constexpr int kSettleMs = 1000;
/** Starts tried before giving up: each may crash, or find its port taken. */
constexpr int kStartAttempts = 5;

// Makes text fit for an XML element: a password "a&b" goes in as "a&amp;b", where a bare "&" would
// spoil the configuration.
QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

IcecastServer::IcecastServer(Options options) : m_options(std::move(options))
{
  // rwxr-xr-x. QTemporaryDir opens its folder to the owner alone, but a server started by root
  // goes on as `nobody` and must still get in.
  const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                    QFile::ReadOther | QFile::ExeOther;
  QFile::setPermissions(m_dir.path(), open);
  QDir(m_dir.path()).mkdir(QStringLiteral("log"));
  // The log folder is written by the server after it gave up root.
  QFile::setPermissions(m_dir.filePath(QStringLiteral("log")), open | QFile::WriteGroup | QFile::WriteOther);
  // A constructor has no result to give, so a port of 0 is left for Start to report.
  port = testdaemon::FreePort();
  if (m_options.tls)
    tlsPort = testdaemon::FreePort();
}

// Kills without asking first, as nothing the server could still write is wanted. The wait sees it
// ended before the members, the folder among them, are destroyed.
IcecastServer::~IcecastServer()
{
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(kPatienceMs);
  }
}

bool IcecastServer::Start()
{
  error.clear();
  if (!testdaemon::PortsHad(m_options.tls ? QList<quint16>{port, tlsPort} : QList<quint16>{port}, error))
    return false;
  const QString icecast = testdaemon::FindInstalled(QStringLiteral("icecast2"), error);
  if (icecast.isEmpty())
    return false;
  if (m_options.tls && caFile.isEmpty() && !MakeCertificates())
    return false;
  // Another test may take the free port between the probe and the server's bind; the first start
  // then moves to another port (a restart keeps its port, as the stream expects it there). icecast2
  // 2.4.4 also crashes now and then while it starts on a loaded machine (SIGSEGV); it is started
  // again on the same port then.
  for (int attempt = 1;; ++attempt) {
    if (!WriteConfig())
      return false;
    if (Run(icecast)) {
      m_running = true;
      return true;
    }
    if (attempt == kStartAttempts || m_process->state() != QProcess::NotRunning)
      return false;
    // A restart keeps its port: it is tried again there, in case whoever held it has let it go.
    if (m_process->exitStatus() == QProcess::CrashExit || m_startedOnce)
      continue;
    port = testdaemon::FreePort();
    if (m_options.tls)
      tlsPort = testdaemon::FreePort();
  }
}

QString IcecastServer::Log() const
{
  if (!m_process)
    return m_log;
  // Whatever the pipe still holds, and whether the server is gone, before anything is said of it.
  m_process->waitForFinished(0);
  m_log += QString::fromUtf8(m_process->readAll());
  if (m_process->state() != QProcess::NotRunning)
    return m_log + QStringLiteral("(icecast2 runs)\n");
  return m_log + QStringLiteral("(icecast2 ended: exit code %1%2)\n")
                     .arg(m_process->exitCode())
                     .arg(m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral(", crashed") : QString());
}

bool IcecastServer::Run(const QString& icecast)
{
  m_process = std::make_unique<QProcess>();
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  m_process->start(icecast, {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("icecast.xml"))});
  if (!m_process->waitForStarted(kPatienceMs)) {
    error = QStringLiteral("icecast2 did not start: ") + m_process->errorString();
    return false;
  }
  // Ready once it says it started and answers. icecast2 2.4.4 now and then stops short of "server
  // started" on a loaded machine and takes no more connections; such a start is ended (and the
  // caller starts it again).
  const qsizetype logFrom = m_log.size();
  const QDeadlineTimer deadline(kStartPatienceMs);
  bool settled = false;
  while (!deadline.hasExpired()) {
    if (m_process->state() == QProcess::NotRunning)
      break;
    m_log += QString::fromUtf8(m_process->readAll());
    if (m_log.indexOf(QStringLiteral("server started"), logFrom) >= 0) {
      if (!settled) {
        settled = true;
        if (m_process->waitForFinished(kSettleMs))
          break; // crashed in its first second: a failed start
      }
      if (!Get(QStringLiteral("/status-json.xsl")).isEmpty()) {
        m_startedOnce = true;
        return true;
      }
    }
    m_process->waitForReadyRead(100);
  }
  if (m_process->state() != QProcess::NotRunning) {
    m_log += QStringLiteral("(icecast2 did not say it started; ended)\n");
    m_process->kill();
    m_process->waitForFinished(kPatienceMs);
  }
  m_process->waitForFinished(0);
  m_log += QString::fromUtf8(m_process->readAll());
  error = (m_process->state() == QProcess::NotRunning
               ? QStringLiteral("icecast2 ended (exit code %1, %2); it said:\n")
                     .arg(m_process->exitCode())
                     .arg(m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                         : QStringLiteral("exited"))
               : QStringLiteral("icecast2 did not answer; it said:\n")) +
          m_log;
  return false;
}

void IcecastServer::Stop()
{
  m_running = false;
  if (!m_process || m_process->state() == QProcess::NotRunning)
    return;
  m_process->terminate();
  if (!m_process->waitForFinished(kPatienceMs)) {
    m_process->kill();
    m_process->waitForFinished(kPatienceMs);
  }
  m_log += QString::fromUtf8(m_process->readAll());
}

void IcecastServer::Crash()
{
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(kPatienceMs);
  }
}

QByteArray IcecastServer::Get(const QString& path, const QByteArray& login) const
{
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) {
    Died();
    return {};
  }
  const QByteArray authorization = login.isEmpty() ? QByteArray() : "Authorization: Basic " + login.toBase64() + "\r\n";
  socket.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + authorization + "\r\n");
  QByteArray reply;
  const QDeadlineTimer deadline(10000);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    reply += socket.readAll();
  }
  reply += socket.readAll();
  const qsizetype body = reply.indexOf("\r\n\r\n");
  return body < 0 ? QByteArray() : reply.mid(body + 4);
}

bool IcecastServer::Died() const
{
  if (!m_running || !m_process)
    return false;
  if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(0))
    return false;
  m_running = false;
  testdaemon::ServerDied(QStringLiteral("icecast2 on port %1 ended though nobody stopped it; ").arg(port) + Log());
  return true;
}

QJsonObject IcecastServer::MountStatus(const QString& mount) const
{
  const QJsonObject stats = QJsonDocument::fromJson(Get(QStringLiteral("/status-json.xsl")))
                                .object()
                                .value(QStringLiteral("icestats"))
                                .toObject();
  const QJsonValue source = stats.value(QStringLiteral("source"));
  // Icecast gives a single source as a bare object and several as an array; wrapping the one lets
  // the same loop serve both. Without a source the entry has no `listenurl` and matches no mount.
  const QJsonArray sources = source.isArray() ? source.toArray() : QJsonArray{source};
  for (const QJsonValue& entry : sources) {
    const QJsonObject object = entry.toObject();
    // The URL begins with scheme, host and port, so only its end is compared with the mount.
    if (object.value(QStringLiteral("listenurl")).toString().endsWith(mount))
      return object;
  }
  return {};
}

QStringList IcecastServer::AccessLog() const
{
  QFile file(m_dir.filePath(QStringLiteral("log/access.log")));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // The file ends in a line break; without SkipEmptyParts the list would end in an empty line.
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool IcecastServer::WriteConfig()
{
  const QByteArray dir = m_dir.path().toUtf8();
  QByteArray config = "<icecast>\n";
  // No burst: a listener that tunes in hears what is sent from then on.
  config += "<limits><clients>20</clients><sources>4</sources><burst-size>0</burst-size>"
            "<source-timeout>10</source-timeout></limits>\n";
  config += "<authentication><source-password>" + Escaped(m_options.sourcePassword) +
            "</source-password><admin-user>admin</admin-user><admin-password>admin-secret</admin-password>"
            "</authentication>\n";
  config += "<hostname>127.0.0.1</hostname>\n";
  config += "<listen-socket><port>" + QByteArray::number(port) +
            "</port><bind-address>127.0.0.1</bind-address>"
            "</listen-socket>\n";
  if (m_options.tls)
    config += "<listen-socket><port>" + QByteArray::number(tlsPort) +
              "</port><bind-address>127.0.0.1</bind-address><ssl>1</ssl></listen-socket>\n";
  if (m_options.relayPort != 0)
    config += "<relay><server>127.0.0.1</server><port>" + QByteArray::number(m_options.relayPort) + "</port><mount>" +
              Escaped(m_options.relayMount) + "</mount><local-mount>" + Escaped(m_options.relayMount) +
              "</local-mount><on-demand>0</on-demand><relay-shoutcast-metadata>1</relay-shoutcast-metadata></relay>\n";
  // Titles are UTF-8 as they come, whatever the format's own habit (Latin-1 for MP3).
  config += "<mount type=\"default\"><charset>UTF-8</charset></mount>\n";
  config += "<fileserve>1</fileserve>\n";
  config += "<paths><basedir>/usr/share/icecast2</basedir><logdir>" + dir +
            "/log</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>";
  if (m_options.tls)
    config += "<ssl-certificate>" + dir + "/server.pem</ssl-certificate>";
  config += "</paths>\n";
  config += "<logging><accesslog>access.log</accesslog><errorlog>-</errorlog><loglevel>3</loglevel></logging>\n";
  config += "<security><chroot>0</chroot>";
  if (::geteuid() == 0)
    config += "<changeowner><user>nobody</user><group>nogroup</group></changeowner>";
  config += "</security>\n</icecast>\n";
  if (!testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("icecast.xml")), config)) {
    error = QStringLiteral("cannot write the icecast2 configuration");
    return false;
  }
  return true;
}

bool IcecastServer::MakeCertificates()
{
  const QString dir = m_dir.path();
  const QStringList rsa{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
  // The server's certificate names it by its IP address alone, as certificates for an address do.
  if (!testdaemon::MakeCertificates(dir, rsa, QStringLiteral("tunzel stream test CA"), QStringLiteral("server.crt"),
                                    kPatienceMs, error, QStringLiteral("tunzel stream test server")))
    return false;
  // Icecast wants the certificate and its key in one file.
  QFile crt(dir + QStringLiteral("/server.crt"));
  QFile key(dir + QStringLiteral("/server.key"));
  if (!crt.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) ||
      !testdaemon::WriteReadableFile(dir + QStringLiteral("/server.pem"), crt.readAll() + key.readAll())) {
    error = QStringLiteral("cannot join the server's certificate and key");
    return false;
  }
  caFile = dir + QStringLiteral("/ca.pem");
  testdaemon::WriteReadableFile(caFile, [&] {
    QFile ca(caFile);
    return ca.open(QIODevice::ReadOnly) ? ca.readAll() : QByteArray();
  }());
  return true;
}

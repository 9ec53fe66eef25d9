#include "IrcServer.h"
#include "support/TestDaemon.h"

#include "system/events/QtEventLoop.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr double kStartSeconds = 60.0;
constexpr double kProbeRetrySeconds = 0.1;
/** Starts tried before giving up: each may find a port taken between its probe and the bind. */
constexpr int kStartAttempts = 3;

} // namespace

IrcServer::IrcServer(platform::QtEventLoop& loop, Options options) : m_loop(loop), m_options(std::move(options))
{
  // QTemporaryDir makes its directory for the owner alone, but under root the server runs as
  // nobody and must still enter it and read its files.
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  // WriteConfig names this directory as IncludeDir; it stays empty, so no snippets add to the
  // generated file.
  QDir(m_dir.path()).mkdir(QStringLiteral("conf.d"));
  port = testdaemon::FreePort();
  // Each probe's port is free again once it is closed: the next may be handed the same one.
  for (int attempt = 0; m_options.tls && attempt < 10 && (tlsPort == 0 || tlsPort == port); ++attempt)
    tlsPort = testdaemon::FreePort();
}

IrcServer::~IrcServer()
{
  m_ending = true;
  testdaemon::KillNow(m_process.get());
}

bool IrcServer::Start()
{
  error.clear();
  if (!testdaemon::PortsHad(m_options.tls ? QList<quint16>{port, tlsPort} : QList<quint16>{port}, error))
    return false;
  const QString ngircd = testdaemon::FindInstalled(QStringLiteral("ngircd"), error);
  if (ngircd.isEmpty())
    return false;
  if (m_options.tls && caFile.isEmpty() && !MakeCertificates())
    return false;
  // Another program may take a probed port before the server binds it; ngircd then ends at once
  // ("Can't bind socket"), and starts again on other ports.
  for (int attempt = 1;; ++attempt) {
    if (!WriteConfig())
      return false;
    if (Run(ngircd))
      return true;
    if (attempt == kStartAttempts || m_process->state() != QProcess::NotRunning)
      return false;
    port = testdaemon::FreePort();
    for (int probe = 0; m_options.tls && probe < 10 && (probe == 0 || tlsPort == 0 || tlsPort == port); ++probe)
      tlsPort = testdaemon::FreePort();
  }
}

bool IrcServer::Run(const QString& ngircd)
{
  m_process = std::make_unique<QProcess>();
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(),
                   [this] { m_log += QString::fromUtf8(m_process->readAll()); });
  // The server must not outlive a test that dies (a time-out kills it without a word): it is run
  // with a parent-death signal, set after the switch away from root that ngircd would otherwise make
  // itself (a switch of user clears that signal).
  QString program = ngircd;
  QStringList arguments;
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (!setpriv.isEmpty()) {
    program = setpriv;
    if (::geteuid() == 0)
      arguments << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
                << QStringLiteral("--clear-groups");
    arguments << QStringLiteral("--pdeathsig") << QStringLiteral("KILL") << ngircd;
  }
  arguments << QStringLiteral("-n") << QStringLiteral("-f") << m_dir.filePath(QStringLiteral("ngircd.conf"));
  m_process->start(program, arguments);
  if (!m_process->waitForStarted(30000)) {
    error = QStringLiteral("ngircd did not start: ") + m_process->errorString();
    return false;
  }
  if (!AcceptsConnections(port, kStartSeconds) || (m_options.tls && !AcceptsConnections(tlsPort, kStartSeconds))) {
    error = QStringLiteral("ngircd took no connections; its log:\n") + m_log;
    return false;
  }
  // From here on, an end that nobody asked for fails the test at once.
  m_ending = false;
  QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [this] {
    m_log += QString::fromUtf8(m_process->readAll());
    if (!m_ending)
      testdaemon::ServerDied(QStringLiteral("ngircd on port %1 ended though nobody stopped it; its log:\n").arg(port) +
                             m_log);
  });
  return true;
}

void IrcServer::Kill()
{
  m_ending = true;
  KillAndWait(m_loop, m_process.get(), kStartSeconds);
}

bool IrcServer::WriteConfig()
{
  QByteArray config;
  config += "[Global]\n";
  config += "Name = irc.tunzel.test\n";
  config += "Info = tunzel test server\n";
  config += "AdminInfo1 = tunzel tests\nAdminInfo2 = loopback only\nAdminEMail = nobody@localhost\n";
  config += "Listen = 127.0.0.1\n";
  config += "Ports = " + QByteArray::number(port) + "\n";
  config += "MotdPhrase = tunzel test server\n";
  config += "PidFile = " + m_dir.filePath(QStringLiteral("ngircd.pid")).toUtf8() + "\n";
  // A key belongs to the section above it, so the password must be added before [Limits] begins.
  // An empty one leaves the line out.
  if (!m_options.password.isEmpty())
    config += "Password = " + m_options.password.toUtf8() + "\n";
  config += "[Limits]\n";
  config += "MaxNickLength = 30\nMaxConnectionsIP = 0\n";
  config += "[Options]\n";
  config += "PAM = no\nIdent = no\nDNS = no\n";
  config += "IncludeDir = " + m_dir.filePath(QStringLiteral("conf.d")).toUtf8() + "\n";
  if (m_options.tls) {
    config += "[SSL]\n";
    config += "CertFile = " + m_dir.filePath(QStringLiteral("server.pem")).toUtf8() + "\n";
    config += "KeyFile = " + m_dir.filePath(QStringLiteral("server.key")).toUtf8() + "\n";
    // The same key as in [Global], but here it names the port that speaks TLS; the plain port
    // stays open beside it.
    config += "Ports = " + QByteArray::number(tlsPort) + "\n";
  }
  if (!testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("ngircd.conf")), config)) {
    error = QStringLiteral("cannot write the ngircd configuration");
    return false;
  }
  return true;
}

bool IrcServer::MakeCertificates()
{
  const QString dir = m_dir.path();
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  if (!testdaemon::MakeCertificates(dir, ec, QStringLiteral("tunzel test CA"), QStringLiteral("server.pem"), 60000,
                                    error))
    return false;
  QFile::setPermissions(dir + QStringLiteral("/server.key"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  caFile = dir + QStringLiteral("/ca.pem");
  return true;
}

bool IrcServer::AcceptsConnections(quint16 onPort, double seconds)
{
  // Its own word first: a port that another program took between the probe and the bind would
  // answer too, while ngircd ends for want of it.
  const QString listening = QStringLiteral("Now listening on [127.0.0.1]:%1 ").arg(onPort);
  const double deadline = m_loop.Now() + seconds;
  // (WaitFor returns at once once a server of the test died: so does this.)
  while (m_loop.Now() < deadline && !testdaemon::ServerDiedInThisTest()) {
    if (m_process->state() == QProcess::NotRunning)
      return false;
    if (!m_log.contains(listening)) {
      WaitFor(
          m_loop, [] { return false; }, kProbeRetrySeconds);
      continue;
    }
    QTcpSocket probe;
    bool answered = false;
    QObject::connect(&probe, &QTcpSocket::connected, &probe, [&] { answered = true; });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, &probe, [&] { answered = true; });
    probe.connectToHost(QHostAddress::LocalHost, onPort);
    WaitFor(
        m_loop, [&] { return answered; }, deadline - m_loop.Now());
    if (probe.state() == QAbstractSocket::ConnectedState) {
      probe.abort();
      return true;
    }
    probe.abort();
    // Not listening yet: look again in a moment, or as soon as the server says something.
    WaitFor(
        m_loop, [] { return false; }, kProbeRetrySeconds);
  }
  return false;
}

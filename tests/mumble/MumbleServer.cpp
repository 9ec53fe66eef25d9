/*
 * Runs a real mumble-server on the loopback address for the tests. Options such as the password
 * are plain fields that Start writes into the configuration, so they must be set before it. Start
 * may be called again after Kill: port and database stay the same, and so does the certificate
 * kept with them. Forget moves on to an empty folder, which makes the next Start a server that
 * knows nothing of the old one.
 */
#include "MumbleServer.h"

#include "support/TestDaemon.h"

#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QTcpSocket>

namespace {

constexpr double kStartSeconds = 60.0;

} // namespace

MumbleServer::MumbleServer(platform::QtEventLoop& loop) : m_loop(loop)
{
  // The server runs under another account and has to pass through this folder to its files, so
  // everyone may read and enter it while only the owner may write.
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  port = testdaemon::FreePort();
  Forget();
}

MumbleServer::~MumbleServer() { Kill(); }

void MumbleServer::Forget()
{
  // Counts up, giving server1, then server2 and so on; the old folder is left in place and simply
  // no longer used.
  m_folder = m_dir.filePath(QStringLiteral("server%1").arg(++m_generation));
  testdaemon::MakeServerFolder(m_folder);
}

bool MumbleServer::WriteConfig()
{
  QByteArray ini;
  ini += "database=" + m_folder.toUtf8() + "/murmur.sqlite\n";
  ini += "logfile=\n";
  ini += "host=127.0.0.1\n";
  ini += "port=" + QByteArray::number(port) + "\n";
  ini += "welcometext=tunzel test server\n";
  ini += "bandwidth=" + QByteArray::number(bandwidth) + "\n";
  ini += "users=20\n";
  ini += "bonjour=false\n";
  ini += "allowhtml=true\n";
  if (!password.isEmpty())
    ini += "serverpassword=" + password.toUtf8() + "\n";
  // These files lie beside the numbered folders, not in them, so a signed certificate outlasts
  // Forget.
  if (signedCertificate) {
    ini += "sslCert=" + m_dir.filePath(QStringLiteral("server.pem")).toUtf8() + "\n";
    ini += "sslKey=" + m_dir.filePath(QStringLiteral("server.key")).toUtf8() + "\n";
  }
  return testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("murmur.ini")), ini);
}

bool MumbleServer::Start()
{
  error.clear();
  m_output.clear();
  if (!testdaemon::PortsHad({port}, error))
    return false;
  const QString murmurd = testdaemon::FindInstalled(QStringLiteral("murmurd"), error, QStringLiteral("mumble-server"));
  if (murmurd.isEmpty())
    return false;
  // Made once per object: a later Start finds caFile set and keeps the certificate, so clients
  // that trust the CA still accept the server.
  if (signedCertificate && caFile.isEmpty()) {
    const QStringList rsa{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
    if (!testdaemon::MakeCertificates(m_dir.path(), rsa, QStringLiteral("tunzel mumble test CA"),
                                      QStringLiteral("server.pem"), 60000, error))
      return false;
    // The server runs as "nobody" and must read its key; the folder is the test's own.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("server.key")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    caFile = m_dir.filePath(QStringLiteral("ca.pem"));
  }
  if (!WriteConfig()) {
    error = QStringLiteral("cannot write murmur.ini");
    return false;
  }
  const QString ini = m_dir.filePath(QStringLiteral("murmur.ini"));
  // A database that exists already has its SuperUser password. For a new one this separate run
  // must finish first, since the listeners sign on with that password.
  if (!QFile::exists(m_folder + QStringLiteral("/murmur.sqlite"))) {
    QProcess setPassword;
    testdaemon::StartUnprivileged(setPassword, murmurd,
                                  {QStringLiteral("-ini"), ini, QStringLiteral("-supw"), kSuperUserPassword});
    if (!setPassword.waitForFinished(120000) || setPassword.exitCode() != 0) {
      error = QStringLiteral("murmurd -supw failed: ") + QString::fromUtf8(setPassword.readAll());
      return false;
    }
  }
  m_process = std::make_unique<QProcess>();
  // The process is also the context of the connection, so the handler goes away with it. Output
  // arrives only while the event loop runs, as it does during the wait below.
  QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(),
                   [this] { m_output += QString::fromUtf8(m_process->readAll()); });
  testdaemon::StartUnprivileged(*m_process, murmurd, {QStringLiteral("-fg"), QStringLiteral("-ini"), ini});
  if (!m_process->waitForStarted(30000)) {
    error = QStringLiteral("murmurd did not start: ") + m_process->errorString();
    return false;
  }
  // The end of the process also ends the wait, so a server that fails at once does not cost the
  // full 60 seconds. That is why its state is looked at again afterwards.
  const bool listening = WaitFor(
      m_loop,
      [this] {
        if (m_process->state() == QProcess::NotRunning)
          return true;
        return m_output.contains(QStringLiteral("Server listening on"));
      },
      kStartSeconds);
  if (!listening || m_process->state() == QProcess::NotRunning) {
    error = QStringLiteral("murmurd took no connections; its output:\n") + m_output;
    return false;
  }
  return true;
}

// Leaves the folder and the port alone, so the next Start brings back the same server.
void MumbleServer::Kill() { testdaemon::KillNow(m_process.get()); }

QString MumbleServer::Log() const { return m_output; }

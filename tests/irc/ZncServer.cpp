/*
 * Runs a ZNC process for a test, from writing its configuration to killing it. The constructor
 * only picks a password, a data folder and a probable port; Start writes the configuration,
 * launches the process and tries again on a new port when no connection is taken. The output
 * gathered in m_output serves both to recognise readiness and to explain a failure. m_ending
 * separates an end that this class causes from a crash, which is reported as a server's death.
 */
#include "ZncServer.h"

#include "IrcServer.h"
#include "support/TestDaemon.h"
#include "system/events/QtEventLoop.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr double kStartSeconds = 60.0;
// How long each slice of waiting runs the loop before the state of the process is looked at again.
constexpr double kProbeRetrySeconds = 0.1;
/** Starts tried before giving up: each may find its port taken between the probe and the bind. */
constexpr int kStartAttempts = 3;

} // namespace

// Id128 gives 32 hexadecimal digits without braces or dashes, so the password fits into the
// configuration line and the PASS string as it is.
ZncServer::ZncServer(platform::QtEventLoop& loop, Options options)
    : m_loop(loop), m_options(std::move(options)), m_password(QUuid::createUuid().toString(QUuid::Id128))
{
  // QTemporaryDir makes its folder for the owner alone. Others need to read and enter it, since
  // the daemon may run as another user and has its data below.
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  m_dataDir = m_dir.filePath(QStringLiteral("znc"));
  port = testdaemon::FreePort();
}

ZncServer::~ZncServer()
{
  // Set before the kill, so that the finished handler does not report this end as a crash.
  m_ending = true;
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(30000);
  }
}

QString ZncServer::ClientPassword() const { return kUser + u'/' + kNetwork + u':' + m_password; }

// Callers must read `port` after this returns, since a retry changes it.
bool ZncServer::Start()
{
  error.clear();
  if (!testdaemon::PortsHad({port, m_options.ircPort}, error))
    return false;
  const QString znc = testdaemon::PrepareDaemon(QStringLiteral("znc"), m_dataDir, error);
  if (znc.isEmpty())
    return false;
  for (int attempt = 1;; ++attempt) {
    // Written anew on each attempt, because the port in it may have changed.
    if (!WriteConfig())
      return false;
    m_ending = false;
    m_process = testdaemon::ProcessCollectingInto(m_output);
    testdaemon::StartUnprivileged(*m_process, znc,
                                  {QStringLiteral("--foreground"), QStringLiteral("--datadir"), m_dataDir});
    // A program that cannot be launched is not tried again, as another port would not help.
    if (!m_process->waitForStarted(30000)) {
      error = QStringLiteral("znc did not start: ") + m_process->errorString();
      return false;
    }
    // In the foreground ZNC says it stays open once it has bound its port and loaded its user; a
    // port taken meanwhile ends it before.
    const QString ready = QStringLiteral("Staying open for debugging");
    const auto alive = [this] { return m_process->state() != QProcess::NotRunning; };
    const double deadline = m_loop.Now() + kStartSeconds;
    // The predicate is always false, so each WaitFor just runs the loop for 0.1 s, in which output
    // and the end of the process can arrive. A process that has ended stops the wait early.
    while (alive() && !m_output.contains(ready) && m_loop.Now() < deadline && !testdaemon::ServerDiedInThisTest())
      WaitFor(
          m_loop, [] { return false; }, kProbeRetrySeconds);
    bool listening = false;
    if (alive() && m_output.contains(ready)) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      listening = probe.waitForConnected(10000);
      probe.abort();
    }
    if (listening) {
      // Connected only after success, so a failed attempt is never reported as a death. The
      // remaining output is read first, so that the report holds the last words.
      QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [this] {
        m_output += QString::fromUtf8(m_process->readAll());
        if (!m_ending)
          testdaemon::ServerDied(QStringLiteral("znc on port %1 ended though nobody stopped it; ").arg(port) + Log());
      });
      return true;
    }
    m_ending = true;
    m_process->kill();
    m_process->waitForFinished(30000);
    // The third failure gives up with the collected output; earlier ones leave `error` alone and
    // go round again.
    if (attempt == kStartAttempts) {
      error = QStringLiteral("znc took no connections; what it said:\n") + m_output;
      return false;
    }
    port = testdaemon::FreePort();
  }
}

bool ZncServer::WriteConfig()
{
  QByteArray c = "Version = 1.8.2\n";
  c += "<Listener tests>\n  Port = " + QByteArray::number(port) +
       "\n  IPv4 = true\n  IPv6 = false\n  SSL = false\n  Host = 127.0.0.1\n  AllowIRC = true\n  AllowWeb = false\n"
       "</Listener>\n";
  // A reconnection to the network at once after a loss, and no throttle between connections.
  c += "ServerThrottle = 0\nConnectDelay = 0\n";
  c += "<User " + kUser.toUtf8() + ">\n";
  // The prefix plain# tells ZNC that the password follows in clear text and not as a hash.
  c += "  Pass = plain#" + m_password.toUtf8() + "\n";
  // The alternative nick is the nick with an underscore, so "Owner" gives "Owner_".
  c += "  Admin = true\n  Nick = " + m_options.nick.toUtf8() + "\n  AltNick = " + m_options.nick.toUtf8() +
       "_\n  Ident = tunzel\n  RealName = tunzel\n";
  c += "  AutoClearChanBuffer = false\n  ChanBufferSize = 100\n";
  c += "  <Network " + kNetwork.toUtf8() + ">\n    Server = 127.0.0.1 " + QByteArray::number(m_options.ircPort) + "\n";
  for (const QString& channel : m_options.channels)
    c += "    <Chan " + channel.toUtf8() + ">\n    </Chan>\n";
  c += "  </Network>\n</User>\n";
  const QString configs = m_dataDir + QStringLiteral("/configs");
  const QString file = configs + QStringLiteral("/znc.conf");
  // The order matters: the folder is made, then prepared for the server, then the file is written
  // into it. The first step that fails skips the rest.
  if (!QDir().mkpath(configs) || !testdaemon::MakeServerFolder(configs) || !testdaemon::WriteReadableFile(file, c)) {
    error = QStringLiteral("cannot write the znc configuration");
    return false;
  }
  // ZNC locks its configuration, which takes opening it for writing: the file is its user's.
  if (testdaemon::RunsAsNobody()) {
    // getpwnam gives null when the system has no such user, which is tested before its ids are
    // used.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
      error = QStringLiteral("cannot give the znc configuration to nobody");
      return false;
    }
  }
  return true;
}

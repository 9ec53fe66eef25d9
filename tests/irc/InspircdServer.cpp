#include "InspircdServer.h"

#include "IrcServer.h"
#include "support/TestDaemon.h"
#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUuid>

#include <csignal>

#include <sys/types.h>

namespace {

constexpr double kStartSeconds = 60.0;
constexpr double kProbeRetrySeconds = 0.1;
/** Starts tried before giving up: each may find a port taken between its probe and the bind. */
constexpr int kStartAttempts = 3;

/** A value for an attribute of the configuration: its quote and ampersand cannot end or escape it. */
QByteArray Attribute(const QString& value)
{
  QByteArray text = value.toUtf8();
  // The ampersand must be replaced first, or the one in a fresh &quot; would be escaped again. The
  // value a"b&c becomes a&quot;b&amp;c.
  text.replace('&', "&amp;").replace('"', "&quot;");
  return '"' + text + '"';
}

/** Whether something listens on `port` of 127.0.0.1, asked until `seconds` pass or `alive` fails. */
bool Listening(platform::QtEventLoop& loop, quint16 port, double seconds, const std::function<bool()>& alive)
{
  const double deadline = loop.Now() + seconds;
  // (WaitFor returns at once once a server of the test died: so does this.)
  while (loop.Now() < deadline && alive() && !testdaemon::ServerDiedInThisTest()) {
    QTcpSocket probe;
    bool answered = false;
    QObject::connect(&probe, &QTcpSocket::connected, &probe, [&] { answered = true; });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, &probe, [&] { answered = true; });
    probe.connectToHost(QHostAddress::LocalHost, port);
    WaitFor(
        loop, [&] { return answered; }, deadline - loop.Now());
    const bool up = probe.state() == QAbstractSocket::ConnectedState;
    probe.abort();
    if (up)
      return true;
    WaitFor(
        loop, [] { return false; }, kProbeRetrySeconds);
  }
  return false;
}

} // namespace

// The link password is new for each object and consists of 32 hexadecimal digits.
InspircdServer::InspircdServer(platform::QtEventLoop& loop, Options options)
    : linkPassword(QUuid::createUuid().toString(QUuid::Id128)), m_loop(loop), m_options(std::move(options))
{
  // The server's user must reach its configuration; what it writes goes into a folder of its own.
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  m_runDir = m_dir.filePath(QStringLiteral("run"));
  port = testdaemon::FreePort();
  linkPort = testdaemon::FreePort();
}

InspircdServer::~InspircdServer()
{
  m_ending = true;
  testdaemon::KillNow(m_process.get());
}

QString InspircdServer::Log() const
{
  // The log file does not exist until the server has written it; until then the text is only what
  // the process printed.
  QFile log(m_runDir + QStringLiteral("/inspircd.log"));
  QString text = m_output;
  if (log.open(QIODevice::ReadOnly))
    text += QStringLiteral("\n--- log ---\n") + QString::fromUtf8(log.readAll());
  return text;
}

bool InspircdServer::Start()
{
  error.clear();
  if (port == 0 || linkPort == 0 || port == linkPort) {
    error = QStringLiteral("no free loopback port");
    return false;
  }
  const QString inspircd = testdaemon::PrepareDaemon(QStringLiteral("inspircd"), m_runDir, error);
  if (inspircd.isEmpty())
    return false;
  // Another program may take a probed port before the server binds it; a server that ends before
  // it listens starts again on other ports.
  for (int attempt = 1;; ++attempt) {
    if (!WriteConfig())
      return false;
    if (Run(inspircd))
      return true;
    if (attempt == kStartAttempts || m_process->state() != QProcess::NotRunning)
      return false;
    port = testdaemon::FreePort();
    for (int probe = 0; probe < 10 && (probe == 0 || linkPort == 0 || linkPort == port); ++probe)
      linkPort = testdaemon::FreePort();
  }
}

bool InspircdServer::Run(const QString& inspircd)
{
  m_process = testdaemon::ProcessCollectingInto(m_output);
  testdaemon::StartUnprivileged(
      *m_process, inspircd,
      {QStringLiteral("--nofork"), QStringLiteral("--config=") + m_dir.filePath(QStringLiteral("inspircd.conf"))});
  if (!m_process->waitForStarted(30000)) {
    error = QStringLiteral("inspircd did not start: ") + m_process->errorString();
    return false;
  }
  // Its own word on each port first: a port that another program took between the probe and the
  // bind would answer too, while inspircd runs on without it ("Failed to listen"). Such a start is
  // ended, and the caller starts again on other ports.
  const auto alive = [this] { return m_process->state() != QProcess::NotRunning; };
  const auto told = [this](quint16 onPort, const char* what) {
    return Log().contains(QStringLiteral("%1 127.0.0.1:%2 ").arg(QLatin1String(what)).arg(onPort));
  };
  const auto bound = [&](quint16 onPort) { return told(onPort, "Added a listener on"); };
  const auto refused = [&](quint16 onPort) { return told(onPort, "Failed to listen on"); };
  // The log file changes without an event of the loop: it is looked at every tenth of a second.
  const double deadline = m_loop.Now() + kStartSeconds;
  while (alive() && !((bound(port) || refused(port)) && (bound(linkPort) || refused(linkPort))) &&
         m_loop.Now() < deadline && !testdaemon::ServerDiedInThisTest())
    WaitFor(
        m_loop, [] { return false; }, kProbeRetrySeconds);
  if (alive() && (refused(port) || refused(linkPort))) {
    m_ending = true;
    m_process->kill();
    m_process->waitForFinished(30000);
  }
  if (!bound(port) || !bound(linkPort) || !Listening(m_loop, port, kStartSeconds, alive)) {
    error = QStringLiteral("inspircd took no connections; what it said:\n") + Log();
    return false;
  }
  // From here on, an end that nobody asked for fails the test at once.
  m_ending = false;
  QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [this] {
    m_output += QString::fromUtf8(m_process->readAll());
    if (!m_ending)
      testdaemon::ServerDied(QStringLiteral("inspircd on port %1 ended though nobody stopped it; ").arg(port) + Log());
  });
  return true;
}

void InspircdServer::Kill()
{
  m_ending = true;
  KillAndWait(m_loop, m_process.get(), kStartSeconds);
}

// Builds the whole configuration in memory and writes it in one go. Text that is not fixed here
// passes through Attribute, which adds the quotes; the port numbers need no escaping.
bool InspircdServer::WriteConfig()
{
  const QByteArray dir = Attribute(m_dir.path());
  const QByteArray run = Attribute(m_runDir);
  QByteArray c;
  c += "<server name=" + Attribute(kServerName) + " description=\"tunzel test server\" network=\"tunzeltest\">\n";
  c += "<admin name=\"tunzel tests\" nick=\"admin\" "
       "email=\"nobody@localhost\">\n";
  c += "<bind address=\"127.0.0.1\" port=\"" + QByteArray::number(port) + "\" type=\"clients\">\n";
  c += "<bind address=\"127.0.0.1\" port=\"" + QByteArray::number(linkPort) + "\" type=\"servers\">\n";
  // Many clients from one address, no DNS or ident lookups to wait for; otherwise a server's defaults.
  c += "<connect name=\"tests\" allow=\"*\" timeout=\"60\" pingfreq=\"120\" "
       "localmax=\"1000\" globalmax=\"1000\""
       " maxconnwarn=\"off\" resolvehostnames=\"no\" useident=\"no\"";
  // Without a password the attribute is left out altogether, so clients need not send one.
  if (!m_options.password.isEmpty())
    c += " password=" + Attribute(m_options.password) + " hash=\"plaintext\"";
  c += ">\n";
  c += "<path configdir=" + dir + " datadir=" + run + " logdir=" + run + ">\n";
  c += "<pid file=" + Attribute(m_runDir + QStringLiteral("/inspircd.pid")) + ">\n";
  c += "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" "
       "level=\"default\" target=" +
       Attribute(m_runDir + QStringLiteral("/inspircd.log")) + ">\n";
  c += "<files motd=" + Attribute(m_dir.filePath(QStringLiteral("inspircd.motd"))) + ">\n";
  c += "<dns server=\"127.0.0.1\" timeout=\"1\">\n";
  c += "<security hideserver=\"\">\n";
  c += "<performance softlimit=\"1024\" quietbursts=\"yes\">\n";
  for (const char* module : {"cap", "ircv3", "sasl", "services_account", "spanningtree", "hidechans", "svshold",
                             "chghost", "chgident", "chgname", "sethost", "topiclock", "servprotect"})
    c += QByteArray("<module name=\"") + module + "\">\n";
  // The sasl target, the link and the uline must carry the same server name: logins are passed to
  // the server of that name, which is the one let in by the link below.
  c += "<sasl target=" + Attribute(kServicesName) + ">\n";
  // Both directions use the same password, so linkPassword is the only one the services need to
  // know.
  c += "<link name=" + Attribute(kServicesName) + " ipaddr=\"127.0.0.1\" port=\"" + QByteArray::number(linkPort) +
       "\" allowmask=\"127.0.0.0/8\" sendpass=" + Attribute(linkPassword) + " recvpass=" + Attribute(linkPassword) +
       ">\n";
  c += "<uline server=" + Attribute(kServicesName) + " silent=\"yes\">\n";
  // The files must be readable for others, since the server may run as another user than the test
  // that writes them.
  if (!testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("inspircd.motd")), "tunzel test server\n") ||
      !testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("inspircd.conf")), c)) {
    error = QStringLiteral("cannot write the inspircd configuration");
    return false;
  }
  return true;
}

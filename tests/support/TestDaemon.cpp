/*
 * Helpers for tests that start real servers: they pick ports, prepare folders and certificates,
 * start programs with fewer rights, and freeze, kill or wait for them. A typical path is FreePort
 * and PortsHad, then PrepareDaemon for the program and its folder, then ProcessCollectingInto and
 * StartUnprivileged. ServerDied records the current test in a shared pointer, which WaitFor and
 * Eventually look at to give up early instead of using their whole patience.
 */
#include "support/TestDaemon.h"

#include "system/events/QtEventLoop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <random>

namespace testdaemon {

namespace {

/** The first port that the system hands out for outgoing connections and for binds to port 0. */
int FirstEphemeralPort()
{
  // The file holds two numbers, first and last: `32768 60999` gives 32768. That is also the
  // fallback when the file cannot be opened or parsed.
  QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
  if (!range.open(QIODevice::ReadOnly))
    return 32768;
  bool read = false;
  const int first = QString::fromLatin1(range.readAll())
                        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                        .value(0)
                        .toInt(&read);
  return read ? first : 32768;
}

} // namespace

quint16 FreePort()
{
  // A port below the range of the system's own choice: between this probe and the server's bind,
  // no connection made on the machine (a test's client, a build's download) may be given it as its
  // local port. Drawn at random, so that suites side by side seldom probe the same one.
  constexpr int kLowest = 10000;
  const int first = FirstEphemeralPort();
  // Needs more than 1000 ports below the range. With a first ephemeral port of 32768 the draw is
  // from 10000 to 32767; with 11000 the system chooses the port instead.
  if (first > kLowest + 1000) {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> ports(kLowest, first - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto port = static_cast<quint16>(ports(random));
      QTcpServer probe;
      // The probe closes when it goes out of scope, so the port is free again for the server, but
      // not reserved for it.
      if (probe.listen(QHostAddress::LocalHost, port))
        return port;
    }
  }
  // Reached when the range leaves too little room or 100 draws found no free port. A result of 0
  // means there is none, which PortsHad turns into an error text.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0))
    return 0;
  return probe.serverPort();
}

bool WriteReadableFile(const QString& path, const QByteArray& content)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const bool written = file.write(content) == content.size();
  file.close();
  // Readable by everyone, because a server started as another user must be able to open a file the
  // test wrote.
  return written && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// MakeServerFolder and StartUnprivileged both ask this, so the folder is handed to nobody exactly
// when the server will run as nobody.
bool RunsAsNobody() { return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty(); }

bool MakeServerFolder(const QString& path)
{
  if (!QDir().mkpath(path))
    return false;
  // Only the owner may enter the folder, so when the server runs as nobody the ownership has to
  // change too, or it could not use its own folder.
  if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return false;
  if (!RunsAsNobody())
    return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

QString FindProgram(const QString& name)
{
  QString path = QStandardPaths::findExecutable(name);
  // The system folders are often missing from an ordinary user's PATH, though servers are
  // installed there.
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  return path;
}

// setpriv replaces itself with the program, so the process id QProcess knows is the server's own,
// and Freeze and Thaw reach the server directly. Without setpriv the program starts directly, with
// the caller's rights and no death signal.
void StartUnprivileged(QProcess& process, const QString& program, const QStringList& arguments)
{
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) {
    process.start(program, arguments);
    return;
  }
  QStringList wrapped;
  if (RunsAsNobody())
    wrapped << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
            << QStringLiteral("--clear-groups");
  // Set after the switch of user, which would clear it.
  wrapped << QStringLiteral("--pdeathsig") << QStringLiteral("KILL") << program << arguments;
  process.start(setpriv, wrapped);
}

bool MakeCertificates(const QString& dir, const QStringList& newKey, const QString& caName, const QString& certificate,
                      int patienceMs, QString& error, const QString& commonName)
{
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) {
    error = QStringLiteral("openssl is not installed");
    return false;
  }
  WriteReadableFile(dir + QStringLiteral("/server.ext"),
                    "basicConstraints = CA:FALSE\nsubjectAltName = IP:127.0.0.1\nextendedKeyUsage = serverAuth\n");
  // The order matters: the first step makes the authority's key and self-signed certificate, the
  // second the server's key and signing request, and the third signs that request with the files
  // of the first two.
  const std::vector<QStringList> steps{
      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
          QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                      dir + QStringLiteral("/ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=") + caName},
      QStringList{QStringLiteral("req")} + newKey +
          QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/server.key"), QStringLiteral("-out"),
                      dir + QStringLiteral("/server.csr"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=") + commonName},
      QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                  dir + QStringLiteral("/server.csr"), QStringLiteral("-CA"), dir + QStringLiteral("/ca.pem"),
                  QStringLiteral("-CAkey"), dir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                  QStringLiteral("-out"), dir + u'/' + certificate, QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-extfile"), dir + QStringLiteral("/server.ext")},
  };
  for (const QStringList& arguments : steps) {
    QProcess step;
    step.setProcessChannelMode(QProcess::MergedChannels);
    step.start(openssl, arguments);
    if (!step.waitForFinished(patienceMs) || step.exitStatus() != QProcess::NormalExit || step.exitCode() != 0) {
      // Both texts go into one arg call, so a `%1` or `%2` in openssl's output is not taken for a
      // placeholder.
      error = QStringLiteral("openssl %1 failed: %2").arg(arguments.first(), QString::fromUtf8(step.readAll()));
      return false;
    }
  }
  return true;
}

void Freeze(const QProcess* process)
{
  // The id is 0 while no process runs, and kill with 0 would stop the test program's whole process
  // group.
  if (process && process->processId() > 0)
    ::kill(static_cast<pid_t>(process->processId()), SIGSTOP);
}

void Thaw(const QProcess* process)
{
  if (process && process->processId() > 0)
    ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
}

// Blocks the calling thread for up to 30 seconds and needs no event loop; KillAndWait is the
// counterpart that keeps a loop turning.
void KillNow(QProcess* process)
{
  if (!process || process->state() == QProcess::NotRunning)
    return;
  Thaw(process);
  process->kill();
  process->waitForFinished(30000);
}

namespace {

/** The test that saw a server of its own die; the next test starts afresh. */
const ::testing::TestInfo* g_serverDiedIn = nullptr;

} // namespace

// Adds one failure per test, however many servers die in it. Outside a running test there is no
// test to remember, so each call reports.
void ServerDied(const QString& what)
{
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (g_serverDiedIn == test && test != nullptr)
    return; // said once
  g_serverDiedIn = test;
  ADD_FAILURE() << "a test server died:\n" << what.toStdString();
}

bool ServerDiedInThisTest()
{
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr && g_serverDiedIn == test;
}

bool PortsHad(const QList<quint16>& ports, QString& error)
{
  if (!ports.contains(0))
    return true;
  error = QStringLiteral("no free loopback port");
  return false;
}

// On failure `error` is filled and the result is empty; on success `error` is left as it was.
QString FindInstalled(const QString& name, QString& error, const QString& package)
{
  const QString program = FindProgram(name);
  if (program.isEmpty())
    error = QStringLiteral("%1 is not installed (scripts/setup installs %2)")
                .arg(name, package.isEmpty() ? QStringLiteral("it") : package);
  return program;
}

QString PrepareDaemon(const QString& name, const QString& folder, QString& error)
{
  const QString program = FindInstalled(name, error);
  if (program.isEmpty())
    return QString();
  if (!MakeServerFolder(folder)) {
    error = QStringLiteral("cannot make the folder ") + folder + QStringLiteral(" for ") + name;
    return QString();
  }
  return program;
}

// The lambda holds `output` by reference, so the string must outlive the process. The process is
// also the connection's context, so the connection ends with it.
std::unique_ptr<QProcess> ProcessCollectingInto(QString& output)
{
  auto process = std::make_unique<QProcess>();
  QProcess* raw = process.get();
  QObject::connect(raw, &QProcess::readyRead, raw, [raw, &output] { output += QString::fromUtf8(raw->readAll()); });
  return process;
}

} // namespace testdaemon

// The condition is checked before the deadline, so it is tried at least once even with zero
// seconds. Each wait lasts at most 0.1 seconds, so that a change which wakes no event is still
// noticed.
bool WaitFor(platform::QtEventLoop& loop, const std::function<bool()>& done, double seconds)
{
  const double deadline = loop.Now() + seconds;
  while (!done()) {
    if (loop.Now() >= deadline || testdaemon::ServerDiedInThisTest())
      return false;
    loop.WaitForEvent(std::min(deadline, loop.Now() + 0.1));
  }
  return true;
}

// Turns the loop while waiting, so other work on it goes on. The process may still be running on
// return if the time ran out, as the result of WaitFor is not passed on.
void KillAndWait(platform::QtEventLoop& loop, QProcess* process, double seconds)
{
  if (!process || process->state() == QProcess::NotRunning)
    return;
  testdaemon::Thaw(process);
  process->kill();
  WaitFor(
      loop, [process] { return process->state() == QProcess::NotRunning; }, seconds);
}

// Sleeps between checks and runs no event loop, so `done` must not depend on events delivered to
// this thread unless it processes them itself.
bool Eventually(const std::function<bool()>& done, int patienceMs)
{
  const QDeadlineTimer deadline(patienceMs);
  while (!done()) {
    if (deadline.hasExpired() || testdaemon::ServerDiedInThisTest())
      return false;
    QThread::msleep(100);
  }
  return true;
}

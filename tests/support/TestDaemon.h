#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class QtEventLoop;
}

/**
 * What the tests' own servers (ngircd, InspIRCd, Atheme, icecast2) share: a free loopback port, files anyone can read,
 * a folder the server may write, and a start that leaves root behind.
 */
namespace testdaemon {

/**
 * A loopback port nobody listens on at the moment, below the ports that the system hands out by
 * itself; 0 when none could be had. A server may still find it taken when it binds: a server whose
 * start failed so starts again on another.
 */
quint16 FreePort();

/** Writes `content` to `path`, readable by anyone (the server may run as "nobody"); false on failure. */
bool WriteReadableFile(const QString& path, const QByteArray& content);

/** Makes `path` a folder that the server's user may write to and others may not; false on failure. */
bool MakeServerFolder(const QString& path);

/** The daemon's program, looked up in PATH and in the sbin folders an ordinary PATH may lack. */
QString FindProgram(const QString& name);

/**
 * The first step of a server's start: whether each of its `ports` was had (none is 0); false with
 * `error` when one was not.
 */
bool PortsHad(const QList<quint16>& ports, QString& error);

/**
 * The daemon's program `name`, as FindProgram finds it; empty, with `error` saying that it is not
 * installed and that scripts/setup installs it (as `package`, when that is not the program's name).
 */
QString FindInstalled(const QString& name, QString& error, const QString& package = QString());

/**
 * What a daemon's start needs before it runs: its program (`name`, as FindProgram finds it) and its
 * own folder `folder` (MakeServerFolder). The program's path, or empty with `error` saying which
 * of the two is missing.
 */
QString PrepareDaemon(const QString& name, const QString& folder, QString& error);

/** Makes a new process whose output (standard output and error merged) is appended to `output`. */
std::unique_ptr<QProcess> ProcessCollectingInto(QString& output);

/**
 * Starts `program` with `arguments`. As root, it runs as "nobody" (setpriv switches user, and it never holds root
 * itself); in every case it gets a parent-death signal, so that a test that dies takes its servers with it. What it
 * writes on standard output and error is merged.
 */
void StartUnprivileged(QProcess& process, const QString& program, const QStringList& arguments);

/** Whether the servers run as "nobody" (the tests run as root). */
bool RunsAsNobody();

/**
 * Makes a certificate authority named `caName` (`dir`/ca.pem) and with it a server certificate for
 * 127.0.0.1 (`dir`/server.key, and `dir`/`certificate`), with openssl and the key options `newKey`
 * ("-newkey ec ..." or "-newkey rsa:2048", "-nodes"), each step given `patienceMs`. The certificate
 * names 127.0.0.1 among its IP addresses, and has `commonName` as its subject's name. False, with
 * `error`, when openssl is missing or a step fails.
 */
bool MakeCertificates(const QString& dir, const QStringList& newKey, const QString& caName, const QString& certificate,
                      int patienceMs, QString& error, const QString& commonName = QStringLiteral("127.0.0.1"));

/** Stops the running `process` where it is (SIGSTOP), as a server that hangs; nothing when there is none or it does not
 * run. */
void Freeze(const QProcess* process);
/** Lets a frozen `process` go on (SIGCONT); nothing when there is none or it does not run. */
void Thaw(const QProcess* process);

/**
 * Kills a server's `process` at once (as a crash would, a frozen one too) and waits up to 30 s for
 * it to go, without the loop (as a destructor must); nothing when there is none or it does not run.
 */
void KillNow(QProcess* process);

/**
 * Tells the running test that a server of its own ended though nobody stopped it, with `what` (the
 * server and what it said): the test fails at once, and the waits of the test support give up
 * instead of waiting out their patience. Called from the test's own thread.
 */
void ServerDied(const QString& what);

/** Whether a server of the running test died (ServerDied). */
bool ServerDiedInThisTest();

} // namespace testdaemon

/**
 * Waits on the loop, dispatching events, until `done` holds or `seconds` have passed (false then),
 * looking again at least ten times a second; gives up at once when a server of the test died.
 */
bool WaitFor(platform::QtEventLoop& loop, const std::function<bool()>& done, double seconds = 60.0);

/**
 * Waits, generously, for `done` without a loop of its own to run (the test's servers and listeners
 * are other processes), looking again every tenth of a second; false when `patienceMs` passed first,
 * and at once when a server of the test died.
 */
bool Eventually(const std::function<bool()>& done, int patienceMs = 60000);

/**
 * Kills a server's `process` at once (as a crash would, a frozen one too) and waits on the loop up to
 * `seconds` for it to go; nothing when there is none or it does not run.
 */
void KillAndWait(platform::QtEventLoop& loop, QProcess* process, double seconds);

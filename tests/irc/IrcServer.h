#pragma once

#include "support/TestDaemon.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace platform {
class QtEventLoop;
}

/**
 * A real IRC server (ngircd) of the tests' own, on free loopback ports, configured in a temporary
 * directory and run in the foreground; it can be killed and started again on the same ports.
 */
class IrcServer {
public:
  struct Options {
    QString password;
    bool tls = false;
  };

  IrcServer(platform::QtEventLoop& loop, Options options);
  explicit IrcServer(platform::QtEventLoop& loop) : IrcServer(loop, Options{}) {}
  ~IrcServer();
  IrcServer(const IrcServer&) = delete;
  IrcServer& operator=(const IrcServer&) = delete;

  /** Starts the server and waits until its ports take connections; false (and `error`) when not. */
  bool Start();
  /** The server's process, 0 before it started. */
  qint64 ProcessId() const { return m_process ? m_process->processId() : 0; }
  /** Kills the server at once (as a crash would) and waits for it to be gone. */
  void Kill();
  /** Stops or continues the server's process, so that it hears nothing and answers nothing. */
  void Freeze() { testdaemon::Freeze(m_process.get()); }
  void Thaw() { testdaemon::Thaw(m_process.get()); }

  quint16 port = 0;
  quint16 tlsPort = 0;
  /** The PEM file of the CA that signed the server's certificate (with TLS). */
  QString caFile;
  QString error;
  /** What the server wrote, for a failing test's message. */
  QString Log() const { return m_log; }

private:
  /** One start of `ngircd` on the configured ports; false (and `error`) when it took no connections. */
  bool Run(const QString& ngircd);
  bool WriteConfig();
  bool MakeCertificates();
  bool AcceptsConnections(quint16 onPort, double seconds);

  platform::QtEventLoop& m_loop;
  Options m_options;
  QTemporaryDir m_dir;
  std::unique_ptr<QProcess> m_process;
  /** Killed on purpose (Kill, the destructor): its end is no failure. */
  bool m_ending = false;
  QString m_log;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/**
 * A real icecast2 of the tests' own on a free loopback port, configured in a temporary directory
 * and run in the foreground; when the tests run as root it gives up root for "nobody" through its
 * changeowner setting. It can be stopped and started again on the same port.
 */
class IcecastServer {
public:
  struct Options {
    QString sourcePassword = QStringLiteral("source-secret");
    /**
     * Serve TLS on tlsPort too, with a certificate that names 127.0.0.1 among its IP addresses (and
     * nowhere else), signed by a CA of the test's own (caFile).
     */
    bool tls = false;
    /** Relay `relayMount` of the server on loopback port `relayPort` as its own mount of that name (0: no relay). */
    quint16 relayPort = 0;
    QString relayMount;
  };

  explicit IcecastServer(Options options);
  IcecastServer() : IcecastServer(Options{}) {}
  ~IcecastServer();
  IcecastServer(const IcecastServer&) = delete;
  IcecastServer& operator=(const IcecastServer&) = delete;

  /** Starts the server and waits until it answers; false (and `error`) when not. */
  bool Start();
  /** Stops the server (SIGTERM) and waits until it is gone. */
  void Stop();
  /** Kills the server as a crash would (SIGKILL), unknown to Died, and waits until it is gone. */
  void Crash();

  /** GETs `path` from the server and returns the body; empty when it did not answer. */
  QByteArray Get(const QString& path) const { return Get(path, {}); }
  /** The same as the server's admin, for its /admin/ pages. */
  QByteArray AdminGet(const QString& path) const { return Get(path, QByteArrayLiteral("admin:admin-secret")); }
  /**
   * Whether the server ended though nobody stopped it; the first time, the test fails at once with
   * what it said (testdaemon::ServerDied). Every request that finds no server asks.
   */
  bool Died() const;
  /** The mount's entry of status-json.xsl; empty while the mount has no source. */
  QJsonObject MountStatus(const QString& mount) const;
  /** The access log's lines so far. */
  QStringList AccessLog() const;

  /** The plain port; status pages are read there. */
  quint16 port = 0;
  quint16 tlsPort = 0;
  QString caFile;
  QString error;
  /** What icecast2 said so far, and whether it still runs. */
  QString Log() const;

private:
  QByteArray Get(const QString& path, const QByteArray& login) const;
  bool Run(const QString& icecast);
  bool WriteConfig();
  bool MakeCertificates();

  Options m_options;
  QTemporaryDir m_dir;
  std::unique_ptr<QProcess> m_process;
  mutable QString m_log;
  bool m_startedOnce = false;
  /** Started, and not stopped since. */
  mutable bool m_running = false;
};

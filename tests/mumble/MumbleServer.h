#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class QtEventLoop;
}

/**
 * A real mumble-server (murmurd 1.3) of the tests' own on a free loopback port, with its ini and
 * SQLite database in a temporary folder and the SuperUser's password set. It can be killed and
 * started again on the same port, with its database (the same certificate) or a fresh one (a new
 * certificate, as a server whose certificate changed).
 */
class MumbleServer {
public:
  static inline const QString kSuperUserPassword = QStringLiteral("superuser-test-password");

  explicit MumbleServer(platform::QtEventLoop& loop);
  ~MumbleServer();
  MumbleServer(const MumbleServer&) = delete;
  MumbleServer& operator=(const MumbleServer&) = delete;

  /** Starts it and waits until it takes connections; false, with `error`, when it did not. */
  bool Start();
  void Kill();
  /** Forgets the database: the next Start makes a new one, with a new certificate. */
  void Forget();
  QString Log() const;

  quint16 port = 0;
  QString error;
  /** Written into the ini: the server's password, and its bandwidth limit in bits a second. */
  QString password;
  int bandwidth = 72000;
  /** Whether the server shows a certificate of a test CA of its own (`caFile`) instead of its own self-signed one. */
  bool signedCertificate = false;
  QString caFile;

private:
  bool WriteConfig();

  platform::QtEventLoop& m_loop;
  QTemporaryDir m_dir;
  QString m_folder; // the server's own, which it may write
  int m_generation = 0;
  std::unique_ptr<QProcess> m_process;
  QString m_output;
};

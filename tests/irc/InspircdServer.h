// A real InspIRCd 3 of the tests' own, for the scenarios that must hold on more than one server.
//
//   platform::QtEventLoop loop;            // after EnsureCoreApplication()
//   InspircdServer server(loop);           // or InspircdServer(loop, {.password = "..."})
//   ASSERT_TRUE(server.Start()) << server.error.toStdString();
//   ... connect to 127.0.0.1:server.port (IrcWorld::Settings(server.port), IrcPeer, RawIrcClient) ...
//
// The server listens on free loopback ports, reads a configuration written into a temporary folder and runs in the
// foreground as a child of the test; as root it runs as "nobody" (through setpriv, with a folder of its own to write
// its pid file and log in), never with --runasroot. It dies with the test process, and the destructor kills it. For
// SASL, link AthemeServices to it (see there): the services link block and the SASL target are always configured, and
// the "sasl" capability is offered only while services are linked.
#pragma once

#include "support/TestDaemon.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class QtEventLoop;
}

class InspircdServer {
public:
  struct Options {
    /** The server password a client must give (PASS); empty for none. */
    QString password;
  };

  static inline const QString kServerName = QStringLiteral("irc.tunzel.test");
  static inline const QString kServicesName = QStringLiteral("services.tunzel.test");

  InspircdServer(platform::QtEventLoop& loop, Options options);
  explicit InspircdServer(platform::QtEventLoop& loop) : InspircdServer(loop, Options{}) {}
  ~InspircdServer();
  InspircdServer(const InspircdServer&) = delete;
  InspircdServer& operator=(const InspircdServer&) = delete;

  /** Starts the server and waits until its client port takes connections; false (and `error`) when not. */
  bool Start();
  /** Kills the server at once (as a crash would) and waits for it to be gone. */
  void Kill();
  /** Stops or continues the server's process, so that it hears nothing and answers nothing. */
  void Freeze() { testdaemon::Freeze(m_process.get()); }
  void Thaw() { testdaemon::Thaw(m_process.get()); }

  /** The port for clients. */
  quint16 port = 0;
  /** The port and password on which services link to the server. */
  quint16 linkPort = 0;
  QString linkPassword;
  QString error;
  /** What the server wrote and logged, for a failing test's message. */
  QString Log() const;

private:
  /** One start of `inspircd` on the configured ports; false (and `error`) when it took no connections. */
  bool Run(const QString& inspircd);
  bool WriteConfig();

  platform::QtEventLoop& m_loop;
  Options m_options;
  QTemporaryDir m_dir;
  QString m_runDir;
  std::unique_ptr<QProcess> m_process;
  /** Killed on purpose (Kill, the destructor): its end is no failure. */
  bool m_ending = false;
  QString m_output;
};

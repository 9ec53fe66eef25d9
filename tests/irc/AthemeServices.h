// Atheme services (NickServ, SaslServ) linked to an InspircdServer, for SASL tests.
//
//   InspircdServer server(loop);
//   AthemeServices services(loop, server);
//   ASSERT_TRUE(server.Start() && services.Start()) << (server.error + services.error).toStdString();
//   ASSERT_TRUE(services.Register("tunzelbot", "the-password")) << services.error.toStdString();
//   ... a client that logs in with SASL PLAIN as tunzelbot / "the-password" is now identified ...
//
// Start writes Atheme's configuration and its database (empty at first) into a temporary folder, runs Atheme in the
// foreground as a child of the test ("nobody" as root, as the server does), and waits until its SaslServ is on the
// network, so that the server offers "sasl" from then on. Register makes an account the way a user does: a client
// with that nick sends NickServ REGISTER.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class QtEventLoop;
}

class InspircdServer;

class AthemeServices {
public:
  AthemeServices(platform::QtEventLoop& loop, const InspircdServer& server);
  ~AthemeServices();
  AthemeServices(const AthemeServices&) = delete;
  AthemeServices& operator=(const AthemeServices&) = delete;

  /** Starts the services and waits until they are linked; false (and `error`) when not. */
  bool Start();
  /** Registers `account` with `password` through NickServ; false (and `error`, NickServ's answer) when refused. */
  bool Register(const QString& account, const QString& password);
  /** Kills the services at once and waits for them to be gone. */
  void Kill();

  QString error;
  /** What the services wrote, for a failing test's message. */
  QString Log() const { return m_output; }

private:
  bool WriteConfig();
  bool Linked(double seconds);

  platform::QtEventLoop& m_loop;
  const InspircdServer& m_server;
  QTemporaryDir m_dir;
  QString m_dataDir;
  std::unique_ptr<QProcess> m_process;
  QString m_output;
};

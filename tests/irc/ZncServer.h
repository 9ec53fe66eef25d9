// A real ZNC 1.8 of the tests' own: a bouncer between tunzel and a real IRC server.
//
//   platform::QtEventLoop loop;                          // after EnsureCoreApplication()
//   ZncServer znc(loop, {.ircPort = server.port, .channels = {"#tunzellounge", "#other"}});
//   ASSERT_TRUE(znc.Start()) << znc.error.toStdString();
//   ... connect to 127.0.0.1:znc.port with the password znc.ClientPassword() ...
//
// It listens on a free loopback port, reads a configuration written into a folder of its own (its data
// directory, where it may write) and runs in the foreground as a child of the test; as root it runs as
// "nobody" (through setpriv), never with --allow-root. Its one user, kUser, is on one network, kNetwork,
// in `channels`, and keeps every channel's lines for playback on each attach (AutoClearChanBuffer off).
// It dies with the test process, and the destructor kills it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class QtEventLoop;
}

class ZncServer {
public:
  struct Options {
    /** The IRC server's port on 127.0.0.1 that the bouncer's network connects to. */
    quint16 ircPort = 0;
    /** The channels the bouncer's user is in, kept in its configuration. */
    QStringList channels;
    /** The nick the bouncer's user has on the network. */
    QString nick = QStringLiteral("Owner");
  };

  static inline const QString kUser = QStringLiteral("tunzel");
  static inline const QString kNetwork = QStringLiteral("test");

  ZncServer(platform::QtEventLoop& loop, Options options);
  ~ZncServer();
  ZncServer(const ZncServer&) = delete;
  ZncServer& operator=(const ZncServer&) = delete;

  /** Starts the bouncer and waits until its port takes connections; false (and `error`) when not. */
  bool Start();

  /** What a client gives as its PASS to attach to the user's network: "USER/NETWORK:PASSWORD". */
  QString ClientPassword() const;

  /** The port for clients. */
  quint16 port = 0;
  QString error;
  /** What the bouncer wrote, for a failing test's message. */
  QString Log() const { return m_output; }

private:
  bool WriteConfig();

  platform::QtEventLoop& m_loop;
  Options m_options;
  QString m_password;
  QTemporaryDir m_dir;
  QString m_dataDir;
  std::unique_ptr<QProcess> m_process;
  bool m_ending = false;
  QString m_output;
};

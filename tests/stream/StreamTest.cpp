// tunzel streaming to a real icecast2 on loopback, heard by a real listener: the program runs in its
// console, the owner types, and the test listens to the mount as anybody in the room would.

#include "stream/IcecastServer.h"
#include "stream/Listener.h"
#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"
#include "support/RunProgram.h"
#include "support/TestDaemon.h"
#include "support/Tone.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>

namespace {

const QString kMount = QStringLiteral("/tunzel.mp3");
const QString kPassword = QStringLiteral("source-secret");
/** Audio that was on its way when something changed: heard and thrown away. */
constexpr double kOnItsWay = 1.5;
constexpr double kHearing = 2.0;
constexpr double kSilence = 1e-3;

/**
 * Waits, generously, for `done`, looking again every tenth of a second; gives up at once when a
 * server of the test died.
 */
bool Eventually(const std::function<bool()>& done, int patienceMs = 60000)
{
  const QDeadlineTimer deadline(patienceMs);
  while (!done()) {
    if (deadline.hasExpired() || testdaemon::ServerDiedInThisTest())
      return false;
    QThread::msleep(100);
  }
  return true;
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

class Streaming : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureCoreApplication();
    music = console.Folder(QStringLiteral("music"));
    MakeTone(music + QStringLiteral("/tone440.mp3"), 60, 44100, 440);
    MakeTone(music + QStringLiteral("/tone1000 48k.mp3"), 30, 48000, 1000);
    passwordFile = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
    WritePassword(kPassword, QFile::ReadOwner | QFile::WriteOwner);
  }

  void WritePassword(const QString& password, QFile::Permissions permissions)
  {
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(password.toUtf8() + '\n');
    file.close();
    file.setPermissions(permissions);
  }

  QStringList StreamArguments() const
  {
    return {QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1%2").arg(server.port).arg(kMount),
            QStringLiteral("--stream-password-file"), passwordFile};
  }

  /** Starts tunzel streaming, lists the music and plays `song`. */
  std::unique_ptr<RunningConsole> StartPlaying(const QString& song)
  {
    auto tunzel = std::make_unique<RunningConsole>(console, StreamArguments());
    EXPECT_TRUE(tunzel->Started());
    tunzel->Say(QStringLiteral(".dir ") + music);
    EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("mp3 directory"))) << tunzel->err.toStdString();
    tunzel->Say(QStringLiteral(".play ") + song);
    EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("now playing"))) << tunzel->err.toStdString();
    return tunzel;
  }

  QString Title() const { return server.MountStatus(kMount).value(QStringLiteral("title")).toString(); }

  Console console;
  IcecastServer server;
  QString music;
  QString passwordFile;
};

struct Step {
  const char* line;  // what the owner types
  const char* reply; // how the reply begins
  double hz;         // the pitch the listener hears; 0: silence
  double gainDb;     // the level against the song at full volume
  const char* title; // the stream's title afterwards
};

TEST_F(Streaming, TheListenerHearsWhatTheOwnerHears)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; }))
      << tunzel->err.toStdString() << server.Log().toStdString();

  Listener listener(server.port, kMount);
  ASSERT_TRUE(listener.TunedIn()) << server.Log().toStdString();
  listener.Hear(kOnItsWay);
  const Heard loud = listener.Hear(kHearing);
  EXPECT_EQ(loud.rate, 44100);
  ASSERT_GE(loud.Seconds(), kHearing - 0.01);
  EXPECT_NEAR(loud.Frequency(), 440.0, 3.0);
  EXPECT_NEAR(loud.Rms(), 0.5 / std::sqrt(2.0), 0.05);

  const Step steps[] = {
      {".vol 0", "volume set to", 440.0, -25.0, "tone440"},
      {".vol 100", "volume set to", 440.0, 0.0, "tone440"},
      {".mute", "sound muted", 0.0, 0.0, "tone440"},
      {".unmute", "sound unmuted", 440.0, 0.0, "tone440"},
      {".pause", "player paused", 0.0, 0.0, "tone440"},
      {".unpause", "player resumed", 440.0, 0.0, "tone440"},
      {".balance left", "balance", 440.0, 0.0, "tone440"},
      {".balance normal", "balance", 440.0, -2.5, "tone440"},
      // A song at 48 kHz arrives at the stream's 44.1 kHz at its own pitch, and gives its title.
      {".play tone1000", "now playing", 1000.0, -2.5, "tone1000 48k"},
      {".stop", "player stopped", 0.0, 0.0, "tone1000 48k"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    tunzel->Say(QString::fromUtf8(step.line));
    ASSERT_TRUE(tunzel->WaitForReply(QString::fromUtf8(step.reply)));
    listener.Hear(kOnItsWay);
    const Heard heard = listener.Hear(kHearing);
    // The stream keeps flowing, in silence too, so the listener stays.
    ASSERT_GE(heard.Seconds(), kHearing - 0.01) << "the stream stopped flowing\n"
                                                << tunzel->err.toStdString() << server.Log().toStdString();
    EXPECT_EQ(heard.rate, 44100);
    if (step.hz == 0.0) {
      EXPECT_LT(heard.Rms(), kSilence);
    } else {
      EXPECT_NEAR(heard.Frequency(), step.hz, 0.01 * step.hz);
      EXPECT_NEAR(Decibels(heard.Rms() / loud.Rms()), step.gainDb, 1.5);
    }
    EXPECT_TRUE(Eventually([&] { return Title() == QString::fromUtf8(step.title); })) << Title().toStdString();
  }

  tunzel->Say(QStringLiteral(".listen"));
  EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("listen \u203A http://127.0.0.1:%1%2").arg(server.port).arg(kMount)));
  tunzel->Say(QStringLiteral(".exit"));
  tunzel->Say(QStringLiteral(".yes"));
  ASSERT_TRUE(tunzel->WaitForEnd());
  EXPECT_EQ(tunzel->exitCode, 0) << tunzel->err.toStdString();
  EXPECT_FALSE(tunzel->err.contains(kPassword));
  EXPECT_EQ(tunzel->err.count(QStringLiteral("streaming to icecast://127.0.0.1")), 1) << tunzel->err.toStdString();
}

/** The position the ".pause" reply gives, in seconds; -1 when the reply is not there. */
double PausedAt(const RunningConsole& tunzel)
{
  static const QRegularExpression position(QStringLiteral("player paused \u203A \\[(\\d+):(\\d+)\\]"));
  for (const QString& reply : tunzel.Replies())
    if (const QRegularExpressionMatch match = position.match(reply); match.hasMatch())
      return match.captured(1).toDouble() * 60 + match.captured(2).toDouble();
  return -1.0;
}

TEST_F(Streaming, AfterTheServerComesBackListenersTuneInAgainAndTheSongNeverStopped)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  const qint64 startedMs = QDateTime::currentMSecsSinceEpoch() - 1000; // the reply came a second after the start
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; }))
      << tunzel->Said().toStdString() << server.Log().toStdString() << server.AccessLog().join(u'\n').toStdString();
  {
    Listener listener(server.port, kMount);
    ASSERT_TRUE(listener.TunedIn());
    EXPECT_NEAR(listener.Hear(kHearing).Frequency(), 440.0, 3.0);
  }

  server.Stop();
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const QDeadlineTimer tenSeconds(10000);
  bool heard = false;
  while (!heard && !tenSeconds.hasExpired()) {
    Listener listener(server.port, kMount);
    if (listener.TunedIn()) {
      const Heard again = listener.Hear(1.0);
      heard = again.Seconds() >= 0.99 && std::abs(again.Frequency() - 440.0) < 3.0;
    }
    if (!heard)
      QThread::msleep(200);
  }
  ASSERT_TRUE(heard) << "no 440 Hz from the mount within 10 s of the server's return\n"
                     << tunzel->Said().toStdString() << server.Log().toStdString()
                     << server.AccessLog().join(u'\n').toStdString();
  EXPECT_TRUE(Eventually([&] { return Title() == u"tone440"; })) << "the title comes back with the stream";

  // The owner's song played on through all of it: paused now, it stands where the time has taken it.
  tunzel->Say(QStringLiteral(".pause"));
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("player paused")));
  const double elapsed = static_cast<double>(QDateTime::currentMSecsSinceEpoch() - startedMs) / 1000.0;
  EXPECT_NEAR(PausedAt(*tunzel), elapsed, 3.0);

  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
  // Each loss is said once, and so is each return (a server that takes its time to go may take the
  // stream back for a moment first).
  const qsizetype losses = tunzel->err.count(QStringLiteral("connection lost"));
  EXPECT_GE(losses, 1) << tunzel->err.toStdString();
  EXPECT_EQ(tunzel->err.count(QStringLiteral("trying again")), losses) << tunzel->err.toStdString();
  EXPECT_EQ(tunzel->err.count(QStringLiteral("streaming again")), losses) << tunzel->err.toStdString();
}

TEST_F(Streaming, AServerDownForTenSecondsHasTheSongBackSomeFiveSecondsAfterItsReturn)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; })) << tunzel->Said().toStdString();
  {
    // Heard for a while first: the connection has carried the stream, so its loss is a loss.
    Listener listener(server.port, kMount);
    ASSERT_TRUE(listener.TunedIn());
    EXPECT_NEAR(listener.Hear(kHearing).Frequency(), 440.0, 3.0);
  }

  server.Stop();
  const QDeadlineTimer down(10000);
  // Meanwhile tunzel finds the stream lost (at once: its sends fail) and tries again after waits of
  // 1, 2 and 4 s, each attempt refused; the next comes 8 s after the third, 15 s after the loss, so
  // some 5 s after the server's return, and the listener hears the song a second later. An attempt
  // counted as made where none was (libshout answering "connected" from what a failed attempt left
  // behind) doubles a wait more each time: the song then comes back 12 s or more after the return.
  while (!down.hasExpired())
    QThread::msleep(100);
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  QElapsedTimer back;
  back.start();
  const QDeadlineTimer patience(9500);
  bool heard = false;
  while (!heard && !patience.hasExpired()) {
    Listener listener(server.port, kMount);
    if (listener.TunedIn()) {
      const Heard again = listener.Hear(1.0);
      heard = again.Seconds() >= 0.99 && std::abs(again.Frequency() - 440.0) < 3.0;
    }
    if (!heard)
      QThread::msleep(200);
  }
  std::printf("[ measured ] 440 Hz heard again %.1f s after the server's return\n",
              static_cast<double>(back.elapsed()) / 1000.0);
  EXPECT_TRUE(heard) << "no 440 Hz from the mount within 9.5 s of the server's return\n"
                     << tunzel->Said().toStdString() << server.Log().toStdString();

  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
  // A server that is down is said to be so once, and nothing of a connection that never was (a
  // title refused on it).
  EXPECT_EQ(tunzel->err.count(QStringLiteral("trying again")), 1) << tunzel->err.toStdString();
  EXPECT_FALSE(tunzel->err.contains(QStringLiteral("shout_set_metadata"))) << tunzel->err.toStdString();
  EXPECT_EQ(tunzel->err.count(QStringLiteral("streaming again")), 1) << tunzel->err.toStdString();
}

TEST_F(Streaming, AWrongPasswordIsSaidOnceOnStandardErrorAndNeverInTheRoom)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  // A password file that others may read still works, after a one-line warning.
  WritePassword(QStringLiteral("not-the-password"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  // The server refuses each attempt (one or two 401s each); tunzel keeps trying, and says it once.
  const auto refusals = [&] {
    return server.AccessLog().filter(QRegularExpression(QStringLiteral("(SOURCE|PUT) /tunzel.mp3.* 401 "))).size();
  };
  ASSERT_TRUE(Eventually([&] { return refusals() >= 4; })) << server.AccessLog().join(u'\n').toStdString();
  EXPECT_TRUE(server.MountStatus(kMount).isEmpty());
  tunzel->Say(QStringLiteral(".listen"));
  EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("listen \u203A http://127.0.0.1")));
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());

  EXPECT_EQ(tunzel->err.count(QStringLiteral("refused")), 1) << tunzel->err.toStdString();
  EXPECT_EQ(tunzel->err.count(QStringLiteral("stream-password-file %1 can be read by other users").arg(passwordFile)),
            1)
      << tunzel->err.toStdString();
  for (const QString& line : tunzel->out)
    EXPECT_FALSE(line.contains(QStringLiteral("refused")) || line.contains(QStringLiteral("not-the-password")))
        << line.toStdString();
  EXPECT_FALSE(tunzel->err.contains(QStringLiteral("not-the-password")));
}

TEST_F(Streaming, ALoopIsTitledOnceWhenItsRepeatingBegins)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  MakeTone(music + QStringLiteral("/blip.mp3"), 1, 44100, 440);
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; })) << tunzel->err.toStdString();
  tunzel->Say(QStringLiteral(".loop blip"));
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("now looping")));
  ASSERT_TRUE(Eventually([&] { return Title() == u"blip"; }));
  // Several repeats of the one-second song go by while a listener hears it.
  Listener listener(server.port, kMount);
  ASSERT_TRUE(listener.TunedIn());
  EXPECT_GE(listener.Hear(4.0).Seconds(), 3.99);
  const auto titles = [&] {
    // Each title is one request that the server answers with 200 (after asking for the password).
    return server.AccessLog().filter(QRegularExpression(QStringLiteral("GET /admin/metadata HTTP/1.1\" 200 ")));
  };
  EXPECT_EQ(titles().size(), 2) << "one title for the song, one for the loop\n"
                                << server.AccessLog().join(u'\n').toStdString();
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
}

TEST_F(Streaming, OverTlsTheServersCertificateIsVerified)
{
  IcecastServer secure(IcecastServer::Options{kPassword, true});
  ASSERT_TRUE(secure.Start()) << secure.error.toStdString();
  struct Case {
    bool trustTheCa;
    bool streams;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.trustTheCa ? "with --ca-file" : "without --ca-file");
    QStringList arguments{QStringLiteral("--stream"),
                          QStringLiteral("icecasts://127.0.0.1:%1%2").arg(secure.tlsPort).arg(kMount),
                          QStringLiteral("--stream-password-file"), passwordFile};
    if (c.trustTheCa)
      arguments << QStringLiteral("--ca-file") << secure.caFile;
    RunningConsole tunzel(console, arguments);
    ASSERT_TRUE(tunzel.Started());
    if (c.streams) {
      EXPECT_TRUE(Eventually([&] { return !secure.MountStatus(kMount).isEmpty(); })) << tunzel.err.toStdString();
    } else {
      EXPECT_TRUE(tunzel.WaitForError(QStringLiteral("certificate could not be verified"))) << tunzel.err.toStdString();
      EXPECT_TRUE(secure.MountStatus(kMount).isEmpty());
    }
    tunzel.Signal(SIGTERM);
    ASSERT_TRUE(tunzel.WaitForEnd());
    secure.Stop();
    ASSERT_TRUE(secure.Start()) << secure.error.toStdString();
  }
}

TEST(StreamOptions, WithoutAStreamListenSaysSoAndBadOptionsAreRefused)
{
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* said; // in the replies, or on standard error
  };
  Console console;
  const QString music = console.Folder(QStringLiteral("music"));
  const QString empty = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/empty");
  QFile(empty).open(QIODevice::WriteOnly);
  const Case cases[] = {
      {{}, 0, "error \u203A no stream"},
      {{QStringLiteral("--stream"), QStringLiteral("http://127.0.0.1:8000/m")}, 2, "expected icecast://"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://source:pw@127.0.0.1:8000/m")},
       2,
       "must not hold a user or password"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m")}, 2, "source password"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"),
        QStringLiteral("--stream-password-file"), empty},
       2,
       "the first line is empty"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"), QStringLiteral("--stream-bitrate"),
        QStringLiteral("100")},
       2,
       "stream-bitrate '100'"},
  };
  console.environment.remove(QStringLiteral("TUNZEL_STREAM_PASSWORD"));
  for (const Case& c : cases) {
    console.Run({QStringLiteral(".listen")}, c.arguments);
    ASSERT_TRUE(console.finished) << c.said;
    EXPECT_EQ(console.exitCode, c.exitCode) << c.said << console.err.toStdString();
    const QString all = console.out.join(u'\n') + console.err;
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.said))) << c.said << "\n" << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("source:pw"))) << "the address with the password is not repeated";
  }
}

} // namespace

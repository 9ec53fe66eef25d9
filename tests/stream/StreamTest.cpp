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
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Used for the source's address, the listener's request and the status lookup, which must all name
// the same mount.
const QString kMount = QStringLiteral("/tunzel.mp3");
// Must equal the default sourcePassword of IcecastServer::Options, as the fixture's server is made
// with the defaults.
const QString kPassword = QStringLiteral("source-secret");
/** Audio that was on its way when something changed: heard and thrown away. */
constexpr double kOnItsWay = 1.5;
// Seconds of audio measured for one check: 88200 samples at 44.1 kHz.
constexpr double kHearing = 2.0;
// The RMS under which audio counts as silence, about 51 dB below the test tone's 0.354. It is not
// zero, since lossy coding need not give exact zeros back.
constexpr double kSilence = 1e-3;

class Streaming : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureCoreApplication();
    music = console.Folder(QStringLiteral("music"));
    ASSERT_NO_FATAL_FAILURE(MakeTwoTones(music));
    passwordFile = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
    WritePassword(kPassword, QFile::ReadOwner | QFile::WriteOwner);
  }

  // Replaces the whole file, so a test can call it again to swap the password or the permissions
  // that SetUp gave. The permissions come after the write, as opening an existing file does not
  // change them.
  void WritePassword(const QString& password, QFile::Permissions permissions)
  {
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(password.toUtf8() + '\n');
    file.close();
    file.setPermissions(permissions);
  }

  // The password goes by file, so it appears neither in the address nor among the arguments.
  QStringList StreamArguments() const
  {
    return {QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1%2").arg(server.port).arg(kMount),
            QStringLiteral("--stream-password-file"), passwordFile};
  }

  /** Starts tunzel streaming, lists the music and plays `song`. */
  std::unique_ptr<RunningConsole> StartPlaying(const QString& song)
  {
    // Failures are noted with EXPECT, because ASSERT cannot be used in a function that returns a
    // value; the caller gets the console either way. Each reply is awaited before the next
    // command, so the folder is listed by the time the song is asked for.
    auto tunzel = std::make_unique<RunningConsole>(console, StreamArguments());
    EXPECT_TRUE(tunzel->Started());
    tunzel->Say(QStringLiteral(".dir ") + music);
    EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("mp3 directory"))) << tunzel->err.toStdString();
    tunzel->Say(QStringLiteral(".play ") + song);
    EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("now playing"))) << tunzel->err.toStdString();
    return tunzel;
  }

  // Asks the server, not tunzel. While the mount has no source the result is an empty string, so a
  // wait on a title simply goes on.
  QString Title() const { return server.MountStatus(kMount).value(QStringLiteral("title")).toString(); }

  bool Hears440Within(int patienceMs) { return HearsWithin(440.0, patienceMs); }
  bool Hears660(int patienceMs) { return HearsWithin(660.0, patienceMs); }

  /**
   * Tunes in on the mount again and again, 0.2 s apart, until a whole second of `hertz` is heard;
   * false when `patienceMs` pass first.
   */
  bool HearsWithin(double hertz, int patienceMs)
  {
    const QDeadlineTimer patience(patienceMs);
    while (!patience.hasExpired()) {
      Listener listener(server.port, kMount);
      if (listener.TunedIn()) {
        const Heard again = listener.Hear(1.0);
        if (again.Seconds() >= 0.99 && std::abs(again.Frequency() - hertz) < 3.0)
          return true;
      }
      QThread::msleep(200);
    }
    return false;
  }

  Console console;
  IcecastServer server;
  QString music;
  QString passwordFile;
};

// One command and what it should change. Steps run in order on the same player, so volume and
// balance carry over from one to the next.
struct Step {
  const char* line;  // what the owner types
  const char* reply; // how the reply begins
  double hz;         // the pitch the listener hears; 0: silence
  // Not looked at when hz is 0, where only silence is checked.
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
      // Nothing plays: the station's name.
      {".stop", "player stopped", 0.0, 0.0, "tunzel"},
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
    EXPECT_TRUE(Eventually([&] { return Title() == QString::fromUtf8(step.title); }))
        << Title().toStdString() << tunzel->Said().toStdString() << server.Log().toStdString();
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
  // Minutes and seconds: "[1:05]" gives 65. The first reply that matches is taken, so a test that
  // pauses twice would still get the first position.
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
  ASSERT_TRUE(Hears440Within(10000)) << "no 440 Hz from the mount within 10 s of the server's return\n"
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
  const bool heard = Hears440Within(9500);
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
  // The room hears of it only when the owner asks for the stream.
  for (const QString& line : tunzel->out)
    EXPECT_FALSE(line.contains(QStringLiteral("refused"))) << line.toStdString();
  tunzel->Say(QStringLiteral(".listen"));
  EXPECT_TRUE(tunzel->WaitForReply(
      QStringLiteral("error \u203A the stream is not on the air: the server refused the source login: wrong "
                     "password, or the mount is taken by another source")))
      << tunzel->Replies().join(u'\n').toStdString();
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());

  EXPECT_EQ(tunzel->err.count(QStringLiteral("refused")), 1) << tunzel->err.toStdString();
  EXPECT_EQ(tunzel->err.count(QStringLiteral("stream-password-file %1 can be read by other users").arg(passwordFile)),
            1)
      << tunzel->err.toStdString();
  for (const QString& line : tunzel->out)
    EXPECT_FALSE(line.contains(QStringLiteral("not-the-password"))) << line.toStdString();
  EXPECT_FALSE(tunzel->err.contains(QStringLiteral("not-the-password")));
}

// While another source holds the mount, .listen says the stream is not on the air and why; once the
// mount is free and tunzel's stream on it, .listen gives the address again.
TEST_F(Streaming, ListenSaysTheStreamIsNotOnTheAirWhileTheMountIsTakenAndTheAddressOnceItIs)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  QProcess other; // another source on the mount, sending a song at its rate
  other.start(QStringLiteral("curl"),
              {QStringLiteral("-sS"), QStringLiteral("-T"), music + QStringLiteral("/tone440.mp3"),
               QStringLiteral("--limit-rate"), QStringLiteral("16k"), QStringLiteral("-u"),
               QStringLiteral("source:") + kPassword, QStringLiteral("-H"), QStringLiteral("Content-Type: audio/mpeg"),
               QStringLiteral("http://127.0.0.1:%1%2").arg(server.port).arg(kMount)});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(Eventually([&] { return !server.MountStatus(kMount).isEmpty(); }))
      << server.Log().toStdString() << other.readAllStandardError().toStdString() << other.state();
  RunningConsole tunzel(console, StreamArguments());
  ASSERT_TRUE(tunzel.Started());
  ASSERT_TRUE(tunzel.WaitForError(QStringLiteral("refused"))) << tunzel.err.toStdString();
  tunzel.Say(QStringLiteral(".listen"));
  EXPECT_TRUE(tunzel.WaitForReply(QStringLiteral("error \u203A the stream is not on the air: the server refused")))
      << tunzel.Replies().join(u'\n').toStdString();

  other.kill();
  other.waitForFinished();
  ASSERT_TRUE(tunzel.WaitForError(QStringLiteral("streaming again"))) << tunzel.err.toStdString();
  tunzel.Say(QStringLiteral(".listen"));
  EXPECT_TRUE(tunzel.WaitForReply(QStringLiteral("listen \u203A http://127.0.0.1:%1%2").arg(server.port).arg(kMount)))
      << tunzel.Replies().join(u'\n').toStdString();
  tunzel.Signal(SIGTERM);
  ASSERT_TRUE(tunzel.WaitForEnd());
}

// For more listeners than one server holds, a second icecast2 relays the mount (a <relay> block, as
// the README shows it), and a listener of the relay hears the song.
TEST_F(Streaming, AListenerOfASecondServerThatRelaysTheMountHearsTheSong)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  ASSERT_TRUE(Eventually([&] { return !server.MountStatus(kMount).isEmpty(); })) << tunzel->Said().toStdString();
  IcecastServer::Options options;
  options.relayPort = server.port;
  options.relayMount = kMount;
  IcecastServer relay(options);
  ASSERT_TRUE(relay.Start()) << relay.error.toStdString();
  ASSERT_TRUE(Eventually([&] { return !relay.MountStatus(kMount).isEmpty(); })) << relay.Log().toStdString();
  Listener listener(relay.port, kMount);
  ASSERT_TRUE(listener.TunedIn()) << relay.Log().toStdString();
  listener.Hear(kOnItsWay);
  const Heard heard = listener.Hear(kHearing);
  ASSERT_GE(heard.Seconds(), kHearing - 0.01) << relay.Log().toStdString();
  EXPECT_EQ(heard.rate, 44100);
  EXPECT_NEAR(heard.Frequency(), 440.0, 3.0);
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
}

TEST_F(Streaming, ALoopIsTitledOnceWhenItsRepeatingBegins)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  MakeTone(music + QStringLiteral("/blip.mp3"), 1, 44100, 440);
  const auto titles = [&] {
    // Each title is one request that the server answers with 200.
    return server.AccessLog().filter(QRegularExpression(QStringLiteral("GET /admin/metadata HTTP/1.1\" 200 ")));
  };
  const auto tunzel = StartPlaying(QStringLiteral("tone440"));
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; })) << tunzel->err.toStdString();
  tunzel->Say(QStringLiteral(".loop blip"));
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("now looping")));
  ASSERT_TRUE(Eventually([&] { return Title() == u"blip"; }));
  // Several repeats of the one-second song go by while a listener hears it, twice: the second time
  // no title came (the first the server's log may still be writing the loop's).
  Listener listener(server.port, kMount);
  ASSERT_TRUE(listener.TunedIn());
  EXPECT_GE(listener.Hear(4.0).Seconds(), 3.99);
  const qsizetype titled = titles().size();
  EXPECT_GE(titled, 2) << "the song's title and the loop's";
  EXPECT_GE(listener.Hear(4.0).Seconds(), 3.99);
  EXPECT_EQ(titles().size(), titled) << "no title for a repeat\n" << server.AccessLog().join(u'\n').toStdString();
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
}

TEST_F(Streaming, OverTlsTheServersCertificateIsVerified)
{
  IcecastServer::Options options;
  options.sourcePassword = kPassword;
  options.tls = true;
  IcecastServer secure(options);
  ASSERT_TRUE(secure.Start()) << secure.error.toStdString();
  struct Case {
    const char* name;
    bool trustTheCa;
    bool plainPort;   // icecasts:// to the server's plain http:// port
    const char* said; // on standard error; nullptr: it streams
  };
  const Case cases[] = {
      // The certificate names the server's IP address, which is how the stream addresses it.
      {"trusted", true, false, nullptr},
      {"untrusted", false, false, "certificate could not be verified"},
      {"plain port", true, true, "the server does not speak TLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments{
        QStringLiteral("--stream"),
        QStringLiteral("icecasts://127.0.0.1:%1%2").arg(c.plainPort ? secure.port : secure.tlsPort).arg(kMount),
        QStringLiteral("--stream-password-file"), passwordFile};
    if (c.trustTheCa)
      arguments << QStringLiteral("--ca-file") << secure.caFile;
    QElapsedTimer clock;
    clock.start();
    RunningConsole tunzel(console, arguments);
    ASSERT_TRUE(tunzel.Started());
    if (c.said == nullptr) {
      EXPECT_TRUE(Eventually([&] { return !secure.MountStatus(kMount).isEmpty(); })) << tunzel.err.toStdString();
      // The title goes over TLS too, to the server the certificate names.
      EXPECT_TRUE(Eventually([&] {
        return secure.MountStatus(kMount).value(QStringLiteral("title")).toString() == u"tunzel";
      })) << tunzel.Said().toStdString();
    } else {
      EXPECT_TRUE(tunzel.WaitForError(QString::fromUtf8(c.said))) << tunzel.err.toStdString();
      if (c.plainPort) {
        // Within 3 s of the start (a margin for a busy machine on top); it was 15 s.
        std::printf("plain port refused after %.2f s\n", static_cast<double>(clock.elapsed()) / 1000.0);
        EXPECT_LT(clock.elapsed(), 6000);
      }
      EXPECT_TRUE(secure.MountStatus(kMount).isEmpty());
    }
    tunzel.Signal(SIGTERM);
    ASSERT_TRUE(tunzel.WaitForEnd());
    secure.Stop();
    ASSERT_TRUE(secure.Start()) << secure.error.toStdString();
  }
}

// A queued song runs on from the end of the one before without a gap; the stream is titled with it
// when it is heard, as the room's announcement is made, not when the decoder reaches it a second or
// so before.
TEST_F(Streaming, TheTitleFollowsAQueuedSongWhenItIsHeard)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  MakeTone(music + QStringLiteral("/opening.mp3"), 6, 44100, 440);
  MakeTone(music + QStringLiteral("/queued.mp3"), 20, 44100, 660);
  auto tunzel = std::make_unique<RunningConsole>(console, StreamArguments());
  ASSERT_TRUE(tunzel->Started());
  tunzel->Say(QStringLiteral(".dir ") + music);
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("mp3 directory"))) << tunzel->err.toStdString();
  QElapsedTimer sincePlay;
  sincePlay.start();
  tunzel->Say(QStringLiteral(".play opening"));
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("now playing \u203A opening"))) << tunzel->err.toStdString();
  tunzel->Say(QStringLiteral(".queue queued"));
  ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("queued \u203A queued")))
      << tunzel->Replies().join(u'\n').toStdString();
  ASSERT_TRUE(Eventually([&] { return Title() == u"opening"; })) << Title().toStdString();

  // Looked at every tenth of a second: the title the stream has, and whether the room heard of it.
  qint64 titledAt = -1;
  const QString announced = QStringLiteral("now playing \u203A queued");
  ASSERT_TRUE(Eventually([&] {
    if (titledAt < 0 && Title() == u"queued")
      titledAt = sincePlay.elapsed();
    tunzel->Said(); // reads what the console wrote meanwhile
    return titledAt >= 0 && tunzel->Replies().filter(announced).size() == 1;
  })) << Title().toStdString()
      << "\n"
      << tunzel->Replies().join(u'\n').toStdString();
  // The first song is heard for its six seconds from no sooner than .play was typed; the decoder
  // reaches the next one up to a second and a half before that.
  std::printf("[ measured ] the stream titled with the queued song %.2f s after .play of a 6 s song\n",
              static_cast<double>(titledAt) / 1000.0);
  EXPECT_GE(titledAt, 5700) << "titled before it was heard";
  EXPECT_TRUE(Hears660(30000)) << "the queued song is not on the stream";
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
}

// Listeners' players show "ARTIST - TITLE" from the song's tags, or the file's name as it is on disk,
// in any language; while nothing plays, the station's name. The room's replies are as they were.
TEST_F(Streaming, TheTitleIsTheTagsArtistAndTitleOrTheNameAndTheStationsNameAfterStop)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  MakeTone(music + QStringLiteral("/tagged.mp3"), 20, 44100, 440);
  AddTags(music + QStringLiteral("/tagged.mp3"), QStringLiteral("ABBA"), QStringLiteral("Dancing Queen"));
  MakeTone(music + QStringLiteral("/cafe.mp3"), 20, 44100, 440);
  AddTags(music + QStringLiteral("/cafe.mp3"), QStringLiteral("Zo\u00E9"), QStringLiteral("Caf\u00E9 \u2013 live"));
  MakeTone(music + QStringLiteral("/Plain Name.mp3"), 20, 44100, 440);
  const auto tunzel = StartPlaying(QStringLiteral("tagged"));
  struct TitleStep {
    const char* line;
    const char* reply; // the room's reply, as it always was
    const char* title; // the stream's title afterwards
  };
  const TitleStep steps[] = {
      {nullptr, nullptr, "ABBA - Dancing Queen"},
      {".play plain", "now playing \u203A plain name [", "Plain Name"},
      {".play cafe", "now playing \u203A cafe [", "Zo\u00E9 - Caf\u00E9 \u2013 live"},
      {".stop", "player stopped", "tunzel"},
      {".play tagged", "now playing \u203A tagged [", "ABBA - Dancing Queen"},
  };
  for (const TitleStep& step : steps) {
    SCOPED_TRACE(step.title);
    if (step.line != nullptr) {
      tunzel->Say(QString::fromUtf8(step.line));
      ASSERT_TRUE(tunzel->WaitForReply(QString::fromUtf8(step.reply))) << tunzel->Replies().join(u'\n').toStdString();
    }
    EXPECT_TRUE(Eventually([&] { return Title() == QString::fromUtf8(step.title); }))
        << Title().toStdString() << "\n"
        << tunzel->Said().toStdString() << server.Log().toStdString();
  }
  tunzel->Signal(SIGTERM);
  ASSERT_TRUE(tunzel->WaitForEnd());
}

// The station's name, genre, description and web page reach the server, from the command line or
// the settings; the stream is listed on public directories only when asked to be.
TEST_F(Streaming, TheStationIsNamedAsTheOwnerSaysAndUnlistedUnlessAsked)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  struct StationCase {
    const char* name;
    QStringList arguments;
    QByteArray settings; // tunzel.ini
    const char* publicFlag;
  };
  const StationCase cases[] = {
      {"command line",
       {QStringLiteral("--stream-name"), QStringLiteral("Radio Zo\u00E9"), QStringLiteral("--stream-genre"),
        QStringLiteral("Jazz"), QStringLiteral("--stream-description"), QStringLiteral("Late jazz \u2013 live"),
        QStringLiteral("--stream-url"), QStringLiteral("https://radio.example/"), QStringLiteral("--stream-public")},
       {},
       "<public>1</public>"},
      {"settings",
       {},
       "stream-name=Radio Zo\xC3\xA9\nstream-genre=Jazz\nstream-description=Late jazz \xE2\x80\x93 live\n"
       "stream-url=https://radio.example/\n",
       "<public>0</public>"},
  };
  for (const StationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Console home;
    if (!c.settings.isEmpty()) {
      QFile ini(home.Folder(QStringLiteral("config/tunzel")) + QStringLiteral("/tunzel.ini"));
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write(c.settings);
    }
    RunningConsole tunzel(home, StreamArguments() + c.arguments);
    ASSERT_TRUE(tunzel.Started());
    ASSERT_TRUE(Eventually([&] { return !server.MountStatus(kMount).isEmpty(); })) << tunzel.Said().toStdString();
    const QJsonObject status = server.MountStatus(kMount);
    EXPECT_EQ(status.value(QStringLiteral("server_name")).toString(), u"Radio Zo\u00E9");
    EXPECT_EQ(status.value(QStringLiteral("genre")).toString(), u"Jazz");
    EXPECT_EQ(status.value(QStringLiteral("server_description")).toString(), u"Late jazz \u2013 live");
    EXPECT_EQ(status.value(QStringLiteral("server_url")).toString(), u"https://radio.example/");
    // While nothing plays, the title is the station's name.
    EXPECT_TRUE(Eventually([&] { return Title() == u"Radio Zo\u00E9"; })) << Title().toStdString();
    const QByteArray stats = server.AdminGet(QStringLiteral("/admin/stats"));
    EXPECT_TRUE(stats.contains(c.publicFlag)) << stats.toStdString();
    tunzel.Signal(SIGTERM);
    ASSERT_TRUE(tunzel.WaitForEnd());
    ASSERT_TRUE(Eventually([&] { return server.MountStatus(kMount).isEmpty(); }));
  }
}

/** The slope of the least-squares line through the points (x, y). */
double Slope(const std::vector<std::pair<double, double>>& points)
{
  double sx = 0.0;
  double sy = 0.0;
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
  }
  const double n = static_cast<double>(points.size());
  double sxx = 0.0;
  double sxy = 0.0;
  for (const auto& [x, y] : points) {
    sxx += (x - sx / n) * (x - sx / n);
    sxy += (x - sx / n) * (y - sy / n);
  }
  return sxx > 0.0 ? sxy / sxx : 0.0;
}

// Where there is no sound card (SDL's dummy driver, or its disk driver), the steady clock paces what
// plays and so the stream: over two minutes a listener receives audio at the rate of real time, and a
// 48 kHz song, resampled to the stream's 44.1 kHz, keeps its pitch. Both drivers are heard at once.
// Takes some 2.5 minutes.
TEST_F(Streaming, WithoutASoundCardTheStreamKeepsRealTimeAndPitch)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  constexpr double kMeasured = 120.0;
  constexpr double kBurst = 5.0; // the server's burst on tuning in comes at once: not measured
  // Long enough to play on past the measurement however long a busy machine takes to set both up.
  MakeTone(music + QStringLiteral("/long1000.mp3"), static_cast<int>(kMeasured + kBurst + 90), 48000, 1000);
  struct Driver {
    const char* name;
    const char* mount;
  };
  const Driver drivers[] = {{"dummy", "/dummy.mp3"}, {"disk", "/disk.mp3"}};
  std::vector<std::unique_ptr<Console>> consoles;
  std::vector<std::unique_ptr<RunningConsole>> players;
  std::vector<std::unique_ptr<Listener>> listeners;
  for (const Driver& driver : drivers) {
    auto home = std::make_unique<Console>();
    home->environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QString::fromUtf8(driver.name));
    home->environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("/dev/null"));
    const QString mount = QString::fromUtf8(driver.mount);
    auto tunzel = std::make_unique<RunningConsole>(
        *home,
        QStringList{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1%2").arg(server.port).arg(mount),
                    QStringLiteral("--stream-password-file"), passwordFile});
    ASSERT_TRUE(tunzel->Started());
    tunzel->Say(QStringLiteral(".dir ") + music);
    ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("mp3 directory")));
    tunzel->Say(QStringLiteral(".play long1000"));
    ASSERT_TRUE(tunzel->WaitForReply(QStringLiteral("now playing"))) << tunzel->Said().toStdString();
    ASSERT_TRUE(Eventually([&] { return !server.MountStatus(mount).isEmpty(); }))
        << tunzel->Said().toStdString() << server.Log().toStdString() << server.AccessLog().join(u'\n').toStdString();
    auto listener = std::make_unique<Listener>(server.port, mount);
    ASSERT_TRUE(listener->TunedIn());
    consoles.push_back(std::move(home));
    players.push_back(std::move(tunzel));
    listeners.push_back(std::move(listener));
  }

  // The seconds of audio each listener has decoded, against the seconds gone by.
  std::vector<std::vector<std::pair<double, double>>> timelines(listeners.size());
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < static_cast<qint64>((kBurst + kMeasured) * 1000)) {
    for (std::size_t i = 0; i < listeners.size(); ++i) {
      if (!listeners[i]->Pump(20) || listeners[i]->Rate() <= 0)
        continue;
      const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      if (now > kBurst)
        timelines[i].emplace_back(now, static_cast<double>(listeners[i]->FramesDecoded()) /
                                           static_cast<double>(listeners[i]->Rate()));
    }
  }
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    SCOPED_TRACE(drivers[i].name);
    ASSERT_GT(timelines[i].size(), 100U);
    const double span = timelines[i].back().first - timelines[i].front().first;
    EXPECT_GE(span, kMeasured - kBurst);
    // Within 0.05 % of real time (the fault was 0.8 % fast).
    EXPECT_NEAR(Slope(timelines[i]), 1.0, 0.0005) << players[i]->Said().toStdString();
    // At pitch within 0.02 % (the fault was 0.13 % sharp).
    const Heard heard = listeners[i]->Hear(10.0);
    EXPECT_EQ(heard.rate, 44100);
    EXPECT_NEAR(heard.Frequency(), 1000.0, 0.2);
    std::printf("%s driver: %.0f ppm off real time over %.0f s; %.3f Hz for 1000 Hz\n", drivers[i].name,
                (Slope(timelines[i]) - 1.0) * 1e6, span, heard.Frequency());
    players[i]->Signal(SIGTERM);
    EXPECT_TRUE(players[i]->WaitForEnd());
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
  const QString password = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/password");
  {
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pw\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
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
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"), QStringLiteral("--stream-codec"),
        QStringLiteral("aac")},
       2,
       "stream-codec 'aac': mp3 or opus"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"), QStringLiteral("--stream-codec"),
        QStringLiteral("opus"), QStringLiteral("--stream-bitrate"), QStringLiteral("600")},
       2,
       "stream-bitrate '600': for Opus, a whole number from 16 to 510"},
      // An Opus bit rate that is no MP3 one; refused only by what follows it.
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"), QStringLiteral("--stream-codec"),
        QStringLiteral("Opus"), QStringLiteral("--stream-bitrate"), QStringLiteral("100")},
       2,
       "source password"},
      {{QStringLiteral("--help")}, 0, "--stream-codec <CODEC>"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"),
        QStringLiteral("--stream-password-file"), password, QStringLiteral("--stream-url"),
        QStringLiteral("ftp://radio.example/")},
       2,
       "stream-url 'ftp://radio.example/'"},
      {{QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:8000/m"),
        QStringLiteral("--stream-password-file"), password, QStringLiteral("--stream-name"),
        QStringLiteral("Radio\r\nice-public: 1")},
       2,
       "stream-name: at most 200 characters, none of them a control character"},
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

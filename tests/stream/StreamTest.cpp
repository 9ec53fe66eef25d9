// tunzel streaming to a real icecast2 on loopback, heard by a real listener: the program runs in its
// console, the owner types, and the test listens to the mount as anybody in the room would.

#include "faults/RunningConsole.h"
#include "stream/IcecastServer.h"
#include "stream/Listener.h"
#include "support/Console.h"
#include "support/CoreApplication.h"
#include "support/RunProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const QString kMount = QStringLiteral("/tunzel.mp3");
const QString kPassword = QStringLiteral("source-secret");
/** Audio that was on its way when something changed: heard and thrown away. */
constexpr double kOnItsWay = 1.5;
constexpr double kHearing = 2.0;
constexpr double kSilence = 1e-3;

/** A real MP3 of a sine: `seconds` long, at `rate`, made with sox and lame. */
void MakeTone(const QString& path, int seconds, int rate, int hz)
{
  const std::string wav = (path + QStringLiteral(".wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-q", "-n", "-r", std::to_string(rate), "-c", "2", wav, "synth",
                          std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", "-b", "128", wav, path.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

/** Waits, generously, for `done`, looking again every tenth of a second. */
bool Eventually(const std::function<bool()>& done, int patienceMs = 60000)
{
  const QDeadlineTimer deadline(patienceMs);
  while (!done()) {
    if (deadline.hasExpired())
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
  ASSERT_TRUE(Eventually([&] { return Title() == u"tone440"; })) << tunzel->err.toStdString();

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
    ASSERT_GE(heard.Seconds(), kHearing - 0.01) << "the stream stopped flowing";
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

} // namespace

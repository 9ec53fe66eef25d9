// The real program on a real mumble-server, playing real MP3s on SDL's audio: what the listener in the
// channel hears of tunzel's voice.

#include "MumbleListener.h"
#include "MumbleServer.h"
#include "MumbleWorld.h"
#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"
#include "support/Tone.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The listener signs on with this account because it has to make the room's channels, which the
// SuperUser may do.
const QString kSuper = QStringLiteral("SuperUser");

/** What the listener heard of tunzel in a stretch of its voice events. */
struct Heard {
  double hz = 0.0;  // the median of the windows' pitch
  double rms = 0.0; // the mean of their level
  int windows = 0;
};

// Each test has its own server, music folder and listener. The listener makes the room and stands
// in it before the program starts, so the voice is heard from its first window.
class MumbleProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureCoreApplication();
    music = console.Folder(QStringLiteral("music"));
    // A failed ASSERT in a helper returns only from that helper; this wrapper ends SetUp as well.
    ASSERT_NO_FATAL_FAILURE(MakeTwoTones(music));
    ASSERT_TRUE(server.Start()) << server.error.toStdString();
    listener = std::make_unique<MumbleListener>(loop, server.port, kSuper, MumbleServer::kSuperUserPassword);
    ASSERT_TRUE(listener->Synced()) << listener->error.toStdString();
    ASSERT_TRUE(listener->Make(MumbleWorld::kRoom)) << listener->error.toStdString();
    ASSERT_TRUE(listener->Join(MumbleWorld::kRoom)) << listener->error.toStdString();
  }

  // Only EXPECT is used here, since gtest's ASSERT needs a function returning void; after a
  // failure the test therefore goes on. The reply to .dir is awaited so that a .play said next
  // finds the tones.
  std::unique_ptr<RunningConsole> Start()
  {
    auto tunzel = std::make_unique<RunningConsole>(console, QStringList{QStringLiteral("--mumble"),
                                                                        QStringLiteral("127.0.0.1:%1").arg(server.port),
                                                                        QStringLiteral("--room"), MumbleWorld::kRoom});
    EXPECT_TRUE(tunzel->Started());
    tunzel->Say(QStringLiteral(".dir ") + music);
    EXPECT_TRUE(tunzel->WaitForReply(QStringLiteral("mp3 directory"))) << tunzel->err.toStdString();
    return tunzel;
  }

  /** Waits for a voice event of tunzel's after event `from` that `match` accepts; its index, or -1. */
  qsizetype VoiceAfter(std::size_t from, const std::function<bool(const QJsonObject&)>& match)
  {
    qsizetype found = -1;
    // The events grow while the loop runs, so each try looks again at everything from `from` on.
    WaitFor(loop, [&] {
      const auto& events = listener->Events();
      for (std::size_t i = from; i < events.size(); ++i)
        if (match(events[i])) {
          found = static_cast<qsizetype>(i);
          return true;
        }
      return false;
    });
    return found;
  }

  /** Skips `settle` windows of voice after event `from`, and hears the `count` after them. */
  Heard Hear(std::size_t from, int settle = 3, int count = 6)
  {
    std::vector<double> hz;
    double rms = 0.0;
    int seen = 0;
    // Each try counts afresh from `from`; keeping the sums between tries would count the same
    // windows twice.
    WaitFor(loop, [&] {
      hz.clear();
      rms = 0.0;
      seen = 0;
      const auto& events = listener->Events();
      for (std::size_t i = from; i < events.size() && static_cast<int>(hz.size()) < count; ++i) {
        if (events[i][u"ev"].toString() != u"voice")
          continue;
        // Only voice windows count as seen. With the defaults the first three are passed over and
        // the next six kept, so nine are needed.
        if (seen++ < settle)
          continue;
        hz.push_back(events[i][u"hz"].toDouble());
        rms += events[i][u"rms"].toDouble();
      }
      return static_cast<int>(hz.size()) >= count;
    });
    // When the wait ran out, the fewer windows that came are still used, and `windows` tells the
    // caller how many there were.
    Heard heard;
    heard.windows = static_cast<int>(hz.size());
    // Without a window there is no median to pick and the mean would divide by zero.
    if (hz.empty())
      return heard;
    std::sort(hz.begin(), hz.end());
    // The median keeps one stray window from moving the pitch. For six windows this is index 3,
    // the upper of the two middle values.
    heard.hz = hz[hz.size() / 2];
    heard.rms = rms / static_cast<double>(hz.size());
    return heard;
  }

  /** What the listener saw, its voice's windows left out, for a failure's message. */
  std::string DebugEvents()
  {
    std::string out;
    for (const QJsonObject& e : listener->Events())
      if (e[u"ev"].toString() != u"voice")
        out += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return out + listener->Errors().toStdString();
  }

  // Within 3 percent: for 440 Hz that is about 427 to 453 Hz, far from the other tone's 1000 Hz.
  static bool IsVoice(const QJsonObject& e, double hz)
  {
    return e[u"ev"].toString() == u"voice" && std::fabs(e[u"hz"].toDouble() - hz) < 0.03 * hz;
  }

  // Members are destroyed in reverse order, so the listener and the server go before the loop they
  // use.
  platform::QtEventLoop loop;
  Console console;
  MumbleServer server{loop};
  std::unique_ptr<MumbleListener> listener;
  QString music;
};

TEST_F(MumbleProgram, TheVoiceIsTheSongAtPitchFollowsTheVolumeAndStopsWhilePaused)
{
  const auto tunzel = Start();
  // Taken before the command is typed, so no voice event that follows it can be missed.
  std::size_t mark = listener->Events().size();
  const double typed = loop.Now();
  tunzel->Say(QStringLiteral(".play tone440"));
  const qsizetype first = VoiceAfter(mark, [](const QJsonObject& e) { return IsVoice(e, 440.0); });
  ASSERT_GE(first, 0) << "no 440 Hz voice\n" << tunzel->err.toStdString() << listener->Errors().toStdString();
  // How soon is measured by the benchmarks; here it is only shown.
  RecordProperty("seconds_to_voice", std::to_string(loop.Now() - typed));
  std::printf("the first 440 Hz voice %.2f s after .play\n", loop.Now() - typed);
  const Heard loud = Hear(static_cast<std::size_t>(first));
  // `loud` is the level the later steps are measured against, so it has to rest on a full set of
  // windows.
  ASSERT_EQ(loud.windows, 6);
  EXPECT_NEAR(loud.hz, 440.0, 5.0);

  struct Step {
    const char* line;
    const char* reply;
    double hz; // 0: the transmission ends
    double gainDb;
  };
  // The gains are relative to `loud`, not to the step before. Volume 0 is still heard, 25 dB
  // lower, and volume 100 is back at the level the song began with.
  const Step steps[] = {
      {".vol 0", "volume set to", 440.0, -25.0},      {".vol 100", "volume set to", 440.0, 0.0},
      {".pause", "player paused", 0.0, 0.0},          {".unpause", "player resumed", 440.0, 0.0},
      {".play tone1000", "now playing", 1000.0, 0.0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    mark = listener->Events().size();
    tunzel->Say(QString::fromUtf8(step.line));
    ASSERT_TRUE(tunzel->WaitForReply(QString::fromUtf8(step.reply))) << tunzel->err.toStdString();
    if (step.hz == 0.0) {
      const qsizetype end = VoiceAfter(
          mark, [](const QJsonObject& e) { return e[u"ev"].toString() == u"voice_end" && e[u"terminated"].toBool(); });
      ASSERT_GE(end, 0) << "the transmission did not end with the terminator bit";
      // Waits on past the end, then looks only at the events after it: a new voice_start there
      // would mean that sound was still sent.
      loop.WaitUntil(loop.Now() + 1.5);
      const auto& events = listener->Events();
      EXPECT_TRUE(std::none_of(events.begin() + end + 1, events.end(), [](const QJsonObject& e) {
        return e[u"ev"].toString() == u"voice_start";
      })) << "nothing is sent while paused";
      continue;
    }
    // Sound already on its way still has the old pitch or level. Asking for both at once passes
    // over those windows: after .vol 0, a 440 Hz window at 0 dB does not match -25 dB.
    const qsizetype at = VoiceAfter(mark, [&](const QJsonObject& e) {
      return e[u"ev"].toString() == u"voice" && IsVoice(e, step.hz) &&
             std::fabs(Decibels(e[u"rms"].toDouble() / loud.rms) - step.gainDb) < 1.5;
    });
    ASSERT_GE(at, 0) << "never heard " << step.hz << " Hz at " << step.gainDb << " dB";
    // One matching window could be chance; five more must hold the pitch and the level.
    const Heard heard = Hear(static_cast<std::size_t>(at), 1, 5);
    EXPECT_NEAR(heard.hz, step.hz, 0.02 * step.hz);
    EXPECT_NEAR(Decibels(heard.rms / loud.rms), step.gainDb, 1.5);
  }

  // Another user's command is no command: the voice goes on.
  mark = listener->Events().size();
  listener->Say(QStringLiteral(".stop"));
  // Time for the line to arrive and take effect, if it were going to.
  loop.WaitUntil(loop.Now() + 2.0);
  const Heard still = Hear(mark, 5, 5);
  EXPECT_NEAR(still.hz, 1000.0, 20.0) << "another user's .stop was obeyed";

  tunzel->Say(QStringLiteral(".listen"));
  EXPECT_TRUE(
      tunzel->WaitForReply(QStringLiteral("listen \u203A mumble://127.0.0.1:%1/Music/Lounge").arg(server.port)));
  // The lines go out at the server's pace, behind the sound: all of them, in the end.
  ASSERT_TRUE(WaitFor(loop, [&] {
    // The .listen reply is the newest line, so when it is the last text heard, the ones queued
    // before it have come through.
    const QStringList texts = listener->TextsFrom(MumbleWorld::kOwner);
    return !texts.isEmpty() && texts.last().contains(QStringLiteral("listen \u203A mumble://"));
  })) << DebugEvents();
  tunzel->Say(QStringLiteral(".exit"));
  tunzel->Say(QStringLiteral(".yes"));
  ASSERT_TRUE(tunzel->WaitForEnd());
  EXPECT_EQ(tunzel->exitCode, 0) << tunzel->err.toStdString();
  // The last lines, said as the program ends, still reach the channel, at the server's pace.
  ASSERT_TRUE(WaitFor(loop,
                      [&] {
                        const QStringList texts = listener->TextsFrom(MumbleWorld::kOwner);
                        return !texts.isEmpty() && texts.last().contains(QStringLiteral("unload"));
                      }))
      << listener->TextsFrom(MumbleWorld::kOwner).join(u'\n').toStdString() << tunzel->Said().toStdString();
}

TEST_F(MumbleProgram, TheVoiceComesBackAfterTheServerIsRestartedMidSong)
{
  const auto tunzel = Start();
  tunzel->Say(QStringLiteral(".play tone440"));
  ASSERT_GE(VoiceAfter(0, [](const QJsonObject& e) { return IsVoice(e, 440.0); }), 0);
  // The new listener starts with no events, so the search from 0 further down cannot find voice
  // from before the restart.
  listener.reset();
  server.Kill();
  // The program must have noticed the loss before the server is back, or this would not show a
  // reconnect.
  ASSERT_TRUE(tunzel->WaitForError(QStringLiteral("tunzel: mumble 127.0.0.1")));
  // Forget is not called, so the server returns with its database: the certificate is the same,
  // and the room is still there to be joined without being made again.
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const double restarted = loop.Now();
  listener = std::make_unique<MumbleListener>(loop, server.port, kSuper, MumbleServer::kSuperUserPassword);
  ASSERT_TRUE(listener->Synced());
  ASSERT_TRUE(listener->Join(MumbleWorld::kRoom));
  // No second .play is typed: the song has to be heard again by itself.
  ASSERT_GE(VoiceAfter(0, [](const QJsonObject& e) { return IsVoice(e, 440.0); }), 0) << "the voice did not come back\n"
                                                                                      << tunzel->Said().toStdString();
  std::printf("the voice back %.2f s after the server\n", loop.Now() - restarted);
}

} // namespace

/*
 * Plays out queue scenarios on the virtual clock: songs are started, queued, skipped and removed,
 * and the queue takes over when a song ends. Each table case is a list of timed steps, which the
 * test schedules together before it runs the clock. Afterwards it compares everything said to the
 * owner, the song still playing and the number of songs the player joined on by itself. A last
 * test sends the queue commands as another member and expects no effect.
 */
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

QString NowPlaying(const char* song) { return QStringLiteral("now playing \u203A ") + QString::fromUtf8(song); }
// The count includes the song just added: Queued("beta [00:20]", 1) ends in "1 in the queue".
QString Queued(const char* song, int count)
{
  return QStringLiteral("queued \u203A ") + QString::fromUtf8(song) + kDot + QString::number(count) +
         QStringLiteral(" in the queue");
}

/** One thing that happens at a moment of the virtual clock: the owner's line, or a change of the world. */
struct Step {
  // Seconds on the clock, which stands at 0 when the steps are scheduled.
  double at;
  QString line;
  // When set, it runs instead of the line, which is then left empty. The default lets a step
  // consist of a time and a line.
  std::function<void(World&, const QString& dir)> action = {};
};

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
  // How many seconds the clock runs. Steps due later than this would not happen.
  double until;
  /** The owner's lines after the reply prefix, listing lines as they stand. */
  std::vector<QString> replies;
  /** What the player plays at the end ("" for nothing), and how often a song followed by itself. */
  QString playing;
  // Songs started by .play or .next do not count, nor does one started after the song before has
  // ended: the unjoinable beta plays after alpha, yet the count stays 0.
  int follows = 0;
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class Queue : public ::testing::TestWithParam<QueueCase> {
protected:
  void SetUp() override
  {
    w.Listen();
    dir = w.Library({QStringLiteral("alpha.mp3"), QStringLiteral("beta.mp3"), QStringLiteral("gamma.mp3"),
                     QStringLiteral("delta.mp3")});
    // The lengths decide when each song ends and also appear in the expected replies, as [00:10]
    // for alpha. Changing one shifts the timing of every case that plays the song to its end.
    w.player.SetLength(QStringLiteral("alpha.mp3"), 10.0);
    w.player.SetLength(QStringLiteral("beta.mp3"), 20.0);
    w.player.SetLength(QStringLiteral("gamma.mp3"), 30.0);
    w.player.SetLength(QStringLiteral("delta.mp3"), 40.0);
  }

  /** The owner's lines: replies without their prefix, listing lines without their font tag. */
  QStringList Said() const
  {
    // Lines that start with neither the prefix nor the font tag are left out, so a case does not
    // see them.
    QStringList said;
    for (const QString& line : w.OwnerLines()) {
      if (line.startsWith(ReplyPrefix))
        said << line.mid(ReplyPrefix.size());
      else if (line.startsWith(ReplyFont))
        said << line.mid(ReplyFont.size());
    }
    return said;
  }

  World w;
  QString dir;
};

// Builds an action that marks the song only when its step comes due, not when the table is built.
// It keeps the bare pointer, so the name must outlive the table, as a string literal does.
const auto kBreak = [](const char* name) {
  return [name](World& w, const QString&) { w.player.MarkBroken(QString::fromUtf8(name)); };
};
// Deletes the file from the disk after it was queued, while the queue still holds its entry.
const auto kRemove = [](const char* name) {
  return [name](World&, const QString& dir) { QFile::remove(dir + u'/' + QString::fromUtf8(name)); };
};

// In the second case alpha lasts 10 s and beta 20 s, so at 35 s two songs have followed and
// gamma's 30 s are still running. Numbers given to .unqueue count the queue as it stands: once
// .unqueue 2 has taken gamma out of three songs, only beta and delta remain and .unqueue 3 is
// refused. A change must come before the line that depends on it: beta is marked broken at 1.5 s
// and queued at 2 s, and so shows the length 00:00.
const QueueCase kCases[] = {
    {"AnEndWithoutAQueueIsSilenceAsBefore", {{0, ".play alpha"}}, 15, {NowPlaying("alpha [00:10]")}, ""},
    {"AnEndWithAQueueRunsIntoItsFirstSongAndAnnouncesIt",
     {{0, ".play alpha"}, {2, ".queue beta"}, {3, ".queue gamma"}},
     35,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2), NowPlaying("beta [00:20]"),
      NowPlaying("gamma [00:30]")},
     "gamma.mp3",
     2},
    {"ALoopWinsAndTheQueueWaitsUntilItsSongEnds",
     {{0, ".loop alpha"}, {2, ".queue beta"}, {35, ".unloop"}},
     45,
     {QStringLiteral("now looping \u203A alpha [00:10]"), Queued("beta [00:20]", 1),
      QStringLiteral("stopped repeating \u203A alpha [00:10]"), NowPlaying("beta [00:20]")},
     "beta.mp3",
     1},
    {"PlayPlaysAtOnceAndTheQueueGoesOnAfterIt",
     {{0, ".play alpha"}, {2, ".queue beta"}, {4, ".play gamma"}},
     40,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), NowPlaying("gamma [00:30]"), NowPlaying("beta [00:20]")},
     "beta.mp3",
     1},
    {"StopStopsAndKeepsTheQueue",
     {{0, ".play alpha"}, {2, ".queue beta"}, {4, ".stop"}, {30, ".queue"}},
     40,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), QStringLiteral("player stopped"),
      QStringLiteral("queue \u203A 1 song"), QStringLiteral("1. beta [00:20]")},
     ""},
    {"NextStartsTheFirstQueuedSongNow",
     {{0, ".play alpha"}, {2, ".queue beta"}, {3, ".queue gamma"}, {5, ".next"}, {6, ".queue"}},
     12,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2), NowPlaying("beta [00:20]"),
      QStringLiteral("queue \u203A 1 song"), QStringLiteral("1. gamma [00:30]")},
     "beta.mp3"},
    {"NextWithAnEmptyQueueSaysSo",
     {{0, ".play alpha"}, {2, ".next"}},
     5,
     {NowPlaying("alpha [00:10]"), QStringLiteral("error \u203A the queue is empty")},
     "alpha.mp3"},
    {"NextWhileNothingPlaysStartsTheQueue",
     {{0, ".queue beta"}, {1, ".next"}},
     25,
     {Queued("beta [00:20]", 1), NowPlaying("beta [00:20]")},
     ""},
    {"AQueuedFileThatCannotBePlayedIsSkippedWithItsError",
     {{0, ".play alpha"}, {1.5, "", kBreak("beta.mp3")}, {2, ".queue beta"}, {3, ".queue gamma"}},
     15,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:00]", 1), Queued("gamma [00:30]", 2),
      QStringLiteral("error \u203A <b>beta</b> could not be played."), NowPlaying("gamma [00:30]")},
     "gamma.mp3"},
    {"AQueuedFileThatIsGoneIsSkippedAndTheQueueEnds",
     {{0, ".play alpha"}, {2, ".queue gamma"}, {3, ".queue beta"}, {4, "", kRemove("beta.mp3")}},
     45,
     {NowPlaying("alpha [00:10]"), Queued("gamma [00:30]", 1), Queued("beta [00:20]", 2), NowPlaying("gamma [00:30]"),
      QStringLiteral("error \u203A <b>beta</b> could not be played.")},
     "",
     1},
    {"UnqueueTakesOneOutOrEmptiesTheQueue",
     {{0, ".queue beta"},
      {1, ".queue gamma"},
      {2, ".queue delta"},
      {3, ".unqueue 2"},
      {4, ".unqueue 3"},
      {5, ".unqueue x"},
      {6, ".queue"},
      {10, ".unqueue"},
      {11, ".queue"},
      {12, ".next"}},
     14,
     {Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2), Queued("delta [00:40]", 3),
      QStringLiteral("unqueued \u203A gamma"), QStringLiteral("error \u203A invalid number"),
      QStringLiteral("error \u203A invalid number"), QStringLiteral("queue \u203A 2 songs"),
      QStringLiteral("1. beta [00:20]"), QStringLiteral("2. delta [00:40]"), QStringLiteral("queue \u203A emptied"),
      QStringLiteral("queue \u203A empty"), QStringLiteral("error \u203A the queue is empty")},
     ""},
    {"UnqueueingTheFirstSongLetsTheNextOneFollow",
     {{0, ".play alpha"}, {2, ".queue beta"}, {3, ".queue gamma"}, {4, ".unqueue 1"}},
     15,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2),
      QStringLiteral("unqueued \u203A beta"), NowPlaying("gamma [00:30]")},
     "gamma.mp3",
     1},
    {"TheListingShowsTheQueueWhateverRefillsTheMatchesMeanwhile",
     {{0, ".queue beta"}, {0.5, ".queue gamma"}, {1, ".queue"}, {1.5, ".play delta"}},
     8,
     {Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2), QStringLiteral("queue \u203A 2 songs"),
      NowPlaying("delta [00:40]"), QStringLiteral("1. beta [00:20]"), QStringLiteral("2. gamma [00:30]")},
     "delta.mp3"},
    {"TheListingEndsEarlyWhenTheQueueChanges",
     {{0, ".queue beta"}, {0.5, ".queue gamma"}, {1, ".queue"}, {2.5, ".unqueue 2"}},
     8,
     {Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2), QStringLiteral("queue \u203A 2 songs"),
      QStringLiteral("1. beta [00:20]"), QStringLiteral("unqueued \u203A gamma")},
     ""},
    {"QueueLooksUpAsPlayDoes",
     {{0, ".queue zzz"}, {2, ".queue a"}, {3, ".QUEUE beta"}, {4, ".queue BETA"}},
     6,
     {QStringLiteral("error \u203A <b>zzz</b> was not found."), QStringLiteral("4 mp3s found. be more specific."),
      QStringLiteral("error \u203A <b>E beta</b> was not found."), Queued("beta [00:20]", 1)},
     ""},
    {"ASongOfAnotherKindStartsWhenTheOneBeforeHasEnded",
     {{0, ".play alpha"},
      {1.5, "", [](World& w, const QString&) { w.player.MarkUnjoinable(QStringLiteral("beta.mp3")); }},
      {2, ".queue beta"},
      {3, ".queue gamma"},
      {4, ".unqueue 2"}},
     15,
     {NowPlaying("alpha [00:10]"), Queued("beta [00:20]", 1), Queued("gamma [00:30]", 2),
      QStringLiteral("unqueued \u203A gamma"), NowPlaying("beta [00:20]")},
     "beta.mp3"},
};

TEST_P(Queue, FollowsItsRules)
{
  const QueueCase& c = GetParam();
  for (const Step& step : c.steps) {
    // Nothing happens yet in this loop; both branches only put the step on the clock, and Run
    // carries them out in order of time.
    if (step.action)
      w.loop.PostAt(step.at, [this, action = step.action] { action(w, dir); });
    else
      w.OwnerAt(step.at, step.line);
  }
  w.Run(c.until);
  EXPECT_THAT(Said(), ElementsAreArray(c.replies));
  // A player that is stopped or paused counts as playing nothing, whatever file it has open. Only
  // the file name is compared, because the folder is not known to the table.
  const bool playing = w.player.PlayState() == MediaPlayer::kPlaying;
  EXPECT_EQ(playing ? QFileInfo(w.player.OpenFile()).fileName() : QString(), c.playing);
  EXPECT_EQ(w.player.Follows(), c.follows);
}

INSTANTIATE_TEST_SUITE_P(Cases, Queue, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(QueueMembers, AnotherMembersQueueLinesAreIgnored)
{
  World w;
  w.Listen();
  w.Library({QStringLiteral("alpha.mp3"), QStringLiteral("beta.mp3")});
  // Both songs are in the library, so .queue beta would find its match if the sender were the
  // owner.
  for (const char* line : {".queue beta", ".queue", ".next", ".unqueue", ".unqueue 1"})
    w.Member(QStringLiteral("Guest"), QString::fromUtf8(line), 2.0);
  EXPECT_TRUE(w.Replies().isEmpty());
  EXPECT_TRUE(w.form.queue.Empty());
  EXPECT_TRUE(w.player.Opened().isEmpty());
}

} // namespace

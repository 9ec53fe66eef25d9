#include "commands/player/Looping.h"
#include "interfaces/MediaPlayer.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <vector>

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Looping : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    dir = w.Library({QStringLiteral("Short.mp3"), QStringLiteral("long one.mp3"), QStringLiteral("long two.mp3")});
    // Only this song gets a length of its own here; the others show 03:35 in the replies, so a run
    // of 10 s cannot reach their end.
    w.player.SetLength(QStringLiteral("short.mp3"), 3.0);
  }
  // Both parts count: a ".play" while repeating is on leaves the timer enabled, and only holdloop
  // keeps that song from starting again.
  bool Repeating() const { return w.form.tmrloop.Enabled() && !w.form.holdloop; }
  World w;
  QString dir;
};

TEST_F(Looping, ALoopedSongStartsAgainAfterItsEndUntilUnlooped)
{
  w.Owner(QStringLiteral(".loop hort"));
  EXPECT_TRUE(Repeating());
  EXPECT_EQ(w.form.List1.List(w.form.List1.ListIndex()), u"short.mp3");
  w.Run(9.5); // ends at 3, 6 and 9
  EXPECT_EQ(w.player.Restarts(), 3);

  w.Owner(QStringLiteral(".unloop"));
  EXPECT_FALSE(w.form.tmrloop.Enabled());
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying); // plays on to its end once
  // The song is 1.5 s into its fourth play here, so the run passes one more end, which must stop
  // the player instead of starting it again.
  w.Run(10.0);
  EXPECT_EQ(w.player.Restarts(), 3);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
  EXPECT_THAT(w.player.Opened(), ElementsAre(dir + QStringLiteral("/short.mp3")));
  EXPECT_THAT(w.Replies(), ElementsAre(u"now looping \u203A short [00:03]", u"stopped repeating \u203A short [00:03]"));
}

TEST_F(Looping, ARepeatedSongStartsAgainAtOnceAfterItsEndWhateverMovedIt)
{
  // While the song plays on, the loop timer sleeps: it has nothing to do until the hold changes or
  // the player tells of an event. Neither the end of the song nor a jump close to it may find the
  // repeat unready.
  w.player.SetLength(QStringLiteral("long one.mp3"), 100.0);
  w.Owner(QStringLiteral(".loop one"));
  w.Run(0.5);
  const int playCallsWhileItPlays = w.player.PlayCalls();
  w.Run(10.0);
  EXPECT_EQ(w.player.PlayCalls() - playCallsWhileItPlays, 0) << "the loop timer ticks for nothing";

  w.Owner(QStringLiteral(".jump 100")); // to the very end
  w.Run(0.03);
  EXPECT_EQ(w.player.Restarts(), 1);
  EXPECT_EQ(w.player.SeamlessRepeats(), 1);
  EXPECT_NEAR(w.player.CurrentPosition(), 0.03, 1e-9) << "time lost at the seam";
}

TEST_F(Looping, TheLoopTimerTicksForChangesOnlyNeverAtTheSeams)
{
  int ticks = 0;
  const std::function<void()> tick = w.form.tmrloop.onTimer;
  w.form.tmrloop.onTimer = [&] {
    ++ticks;
    tick();
  };
  w.Owner(QStringLiteral(".loop hort"));
  w.Run(0.1);
  const int afterTheStart = ticks;
  EXPECT_GE(afterTheStart, 1); // the enabling
  w.Run(9.4);                  // ends at 3, 6 and 9
  EXPECT_EQ(w.player.SeamlessRepeats(), 3);
  EXPECT_EQ(ticks, afterTheStart) << "ticks while the song repeated";
  // A change of the hold wakes it for a tick or two; then it sleeps again.
  w.Owner(QStringLiteral(".pause"));
  w.Owner(QStringLiteral(".unpause"));
  w.Run(0.1);
  const int afterTheChanges = ticks;
  EXPECT_GT(afterTheChanges, afterTheStart);
  EXPECT_LE(afterTheChanges - afterTheStart, 4);
  w.Run(6.0);
  EXPECT_EQ(ticks, afterTheChanges);
  EXPECT_EQ(w.player.SeamlessRepeats(), 5);
}

TEST_F(Looping, APlayerWithoutARepeatOfItsOwnIsStartedAgainAtEachEnd)
{
  // The player says when the song ended, and the tick that this wakes plays it again.
  w.player.SetWithoutRepeat(true);
  w.Owner(QStringLiteral(".loop hort"));
  w.Run(9.5); // ends at 3, 6 and 9
  EXPECT_EQ(w.player.Ends(), 3);
  EXPECT_EQ(w.player.Restarts(), 3);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
  EXPECT_NEAR(w.player.CurrentPosition(), 1.5, 0.01); // started 10.5 s ago, each end taken up at once

  w.Owner(QStringLiteral(".pause")); // held: the end that comes after the unpause stays an end
  w.Owner(QStringLiteral(".unloop"));
  w.Owner(QStringLiteral(".unpause"));
  w.Run(5.0);
  EXPECT_EQ(w.player.Restarts(), 3);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
}

TEST_F(Looping, TheRepeatRunsOnWhileNoTickComes)
{
  // A busy event loop holds the ticks off; the player repeats by itself and never shows 0.
  int stoppedSeen = 0;
  // Samples the play state on a timer of its own, so a short stop at a seam would be counted. It
  // runs from before the song, which must therefore be playing by the first sample.
  const int probe = w.loop.StartTimer(1, [&] { stoppedSeen += w.player.PlayState() == MediaPlayer::kStopped; });
  w.Owner(QStringLiteral(".loop hort"));
  // ".loop" returns at 1.0, so the snooze starts at 1.5 and lasts to 9.5. The ends at 3, 6 and 9
  // fall within it, and the repeats there cannot come from a tick.
  w.loop.PostAt(w.loop.Now() + 0.5, [&] { w.form.tmrloop.Snooze(8.0); });
  w.Run(9.5);
  w.loop.StopTimer(probe);
  EXPECT_EQ(w.player.Restarts(), 3);
  EXPECT_EQ(w.player.SeamlessRepeats(), 3);
  EXPECT_EQ(w.player.Ends(), 0);
  EXPECT_EQ(stoppedSeen, 0);
}

// What the owner does shortly before the end of a repeated 3 s song, and what the player does there.
struct NearTheEnd {
  const char* line;
  bool repeatsAtTheEnd;
  int state; // PlayState after the end
};

class RepeatNearTheEnd : public Looping, public ::testing::WithParamInterface<NearTheEnd> {};

// The player repeats by itself at the end of the song, so a change of timer or hold must have
// reached its repeat flag before then.
TEST_P(RepeatNearTheEnd, ReachesThePlayerBeforeTheSeam)
{
  // Counted from the start of the first song, ".play one" opens this one at 1.95 and sets the hold
  // at 2.95. With 1.2 s it ends at 3.15, just after the hold and well before the check at 6.5.
  w.player.SetLength(QStringLiteral("long one.mp3"), 1.2);
  w.Owner(QStringLiteral(".loop hort"));
  const double started = w.loop.Now() - 1.0; // the announcement came after the one-second wait
  // Late enough that only the last ticks before the end can tell the player: the line arrives
  // 1.05 s before the end, and ".play" holds only after its own one-second wait.
  w.OwnerAt(started + 3.0 - 1.05, QString::fromUtf8(GetParam().line));
  // Stops at 6.5 on the same count, past the seams at 3 and 6, so the ".count" case is half a
  // second into its third play.
  w.Run(started + 6.5 - w.loop.Now());
  EXPECT_EQ(w.player.SeamlessRepeats() > 0, GetParam().repeatsAtTheEnd);
  EXPECT_EQ(w.player.PlayState(), GetParam().state);
  EXPECT_EQ(w.player.Repeat(), Repeating());
}

INSTANTIATE_TEST_SUITE_P(Lines, RepeatNearTheEnd,
                         ::testing::Values(NearTheEnd{".unloop", false, MediaPlayer::kStopped},
                                           NearTheEnd{".stop", false, MediaPlayer::kStopped},
                                           NearTheEnd{".pause", false, MediaPlayer::kPaused},
                                           NearTheEnd{".play one", false, MediaPlayer::kStopped},
                                           NearTheEnd{".rnd one", false, MediaPlayer::kStopped},
                                           NearTheEnd{".count", true, MediaPlayer::kPlaying}));

TEST_F(Looping, UnpauseOfAHeldSongHandsTheRepeatBackToThePlayer)
{
  w.Owner(QStringLiteral(".loop hort"));
  w.Owner(QStringLiteral(".pause"));
  w.Run(1.0);
  EXPECT_FALSE(w.player.Repeat());
  w.Owner(QStringLiteral(".unpause"));
  w.Run(0.01);
  EXPECT_TRUE(w.player.Repeat());
  // The pause took no song time: from 1.01 the song runs on to 8.01 and passes the ends at 3 and
  // 6.
  w.Run(7.0);
  EXPECT_EQ(w.player.SeamlessRepeats(), 2);
  EXPECT_EQ(w.player.Ends(), 0);
}

TEST_F(Looping, LoopRefusesSeveralMatchesAndChangesNothing)
{
  w.Owner(QStringLiteral(".loop hort"));
  const double now = w.loop.Now();
  w.Owner(QStringLiteral(".loop long"));
  EXPECT_DOUBLE_EQ(w.loop.Now(), now); // no wait
  EXPECT_TRUE(Repeating());
  EXPECT_TRUE(w.chat1.Scanning());
  w.Run(4.0);
  EXPECT_GE(w.player.Restarts(), 1); // the song that was repeating goes on repeating
  EXPECT_THAT(w.player.Opened(), ElementsAre(dir + QStringLiteral("/short.mp3")));
  EXPECT_EQ(w.Replies().last(), u"2 mp3s found. be more specific.");
}

TEST_F(Looping, LoopAndRndWithoutAMatchSayTheSearchWasNotFoundOnlyLoopWaits)
{
  // "Shorter" contains the name "Short" but not the other way round, so the first case also shows
  // that the search text must lie within the file name.
  const struct {
    const char* line;
    const char* reply;
    double wait;
  } cases[] = {{".loop Shorter", "error \u203A <b>Shorter</b> was not found.", 1.0},
               {".rnd zzz", "error \u203A <b>zzz</b> was not found.", 0.0}};
  for (const auto& c : cases) {
    w.ClearLines();
    const double start = w.loop.Now();
    w.Owner(QString::fromUtf8(c.line));
    EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply)));
    EXPECT_DOUBLE_EQ(w.loop.Now() - start, c.wait) << c.line;
  }
  EXPECT_FALSE(w.form.tmrloop.Enabled());
  EXPECT_THAT(w.player.Opened(), IsEmpty());
}

TEST_F(Looping, UnloopWithoutASelectedMatchRefusesAndTheRepeatingGoesOn)
{
  w.Owner(QStringLiteral(".loop hort"));
  // Two matches and none both leave no song selected, so ".unloop" has nothing to name and must
  // leave timer and hold as they were.
  for (const char* lookup : {".loop long", ".loop nothing"}) {
    w.ClearLines();
    w.Owner(QString::fromUtf8(lookup));
    w.Owner(QStringLiteral(".unloop"));
    EXPECT_EQ(w.Replies().last(), u"error \u203A no song to stop repeating") << lookup;
    EXPECT_TRUE(Repeating());
  }
  w.Owner(QStringLiteral(".stop"));
  EXPECT_FALSE(w.form.tmrloop.Enabled());
}

TEST_F(Looping, UnloopNamesTheSelectedMatchNotWhatPlays)
{
  w.Owner(QStringLiteral(".loop hort"));
  // ".random" draws from File1 and leaves the match selected in List1, which is the song ".unloop"
  // names.
  w.Owner(QStringLiteral(".random"));
  w.ClearLines();
  w.Owner(QStringLiteral(".unloop"));
  ASSERT_EQ(w.Replies().size(), 1);
  EXPECT_TRUE(w.Replies().first().startsWith(u"stopped repeating \u203A short [")) << w.Replies().first().toStdString();
  EXPECT_FALSE(w.form.tmrloop.Enabled());
}

TEST_F(Looping, AStopDuringTheWaitOfLoopIsUndone)
{
  // Queued first, because Owner does not return until the wait of ".loop" is over at 1.0 and the
  // stop has to fall inside it. ".loop" then still switches the repeating on, which starts the
  // stopped song again.
  w.OwnerAt(0.5, QStringLiteral(".stop"));
  w.Owner(QStringLiteral(".loop hort"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"player stopped", u"now looping \u203A short [00:03]"));
  EXPECT_TRUE(Repeating());
  w.Run(0.01);
  EXPECT_EQ(w.player.Restarts(), 1);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
}

TEST_F(Looping, LoopAfterPlayReleasesTheHold)
{
  w.Owner(QStringLiteral(".play long one"));
  EXPECT_TRUE(w.form.holdloop);
  w.Owner(QStringLiteral(".loop hort"));
  EXPECT_TRUE(Repeating());
  w.Run(5.0);
  EXPECT_GE(w.player.Restarts(), 1);
  EXPECT_EQ(w.player.OpenFile(), dir + QStringLiteral("/Short.mp3"));
}

// A song started any other way while repeating is on plays once.
struct StartCase {
  const char* line;
  const char* reply;
};

class HeldStart : public Looping, public ::testing::WithParamInterface<StartCase> {};

TEST_P(HeldStart, PlaysOnceWhileRepeatingStaysOn)
{
  w.Library({QStringLiteral("Short.mp3"), QStringLiteral("ballad.mp3")});
  w.Owner(QStringLiteral(".loop ballad"));
  w.ClearLines();
  w.Owner(QString::fromUtf8(GetParam().line));
  EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(GetParam().reply)));
  EXPECT_TRUE(w.form.tmrloop.Enabled());
  EXPECT_TRUE(w.form.holdloop);
  // Long enough for the 3 s song to end; if it were repeated, restarts would show at 3, 6 and 9.
  w.Run(10.0);
  EXPECT_EQ(w.player.Restarts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, HeldStart,
                         ::testing::Values(StartCase{".play hort", "now playing \u203A short [00:03]"},
                                           StartCase{".rnd hort", "random \u203A short [00:03]"}));

TEST_F(Looping, RandomWithOneFileAlwaysPlaysIt)
{
  const QString only = w.Library({QStringLiteral("Only One.mp3")});
  for (int i = 0; i < 5; ++i)
    w.Owner(QStringLiteral(".random"));
  EXPECT_EQ(w.player.Opened(), QStringList(5, only + QStringLiteral("/Only One.mp3")));
  EXPECT_EQ(w.form.File1.ListIndex(), 0);
  EXPECT_EQ(w.Replies(), QStringList(5, QStringLiteral("now playing \u203A Only One [03:35]")));
  EXPECT_TRUE(w.form.holdloop);
}

TEST_F(Looping, RndWithOneMatchAlwaysPlaysIt)
{
  for (int i = 0; i < 5; ++i)
    w.Owner(QStringLiteral(".rnd one"));
  EXPECT_EQ(w.player.Opened(), QStringList(5, dir + QStringLiteral("/long one.mp3")));
  EXPECT_EQ(w.form.List1.ListIndex(), 0);
  EXPECT_EQ(w.Replies(), QStringList(5, QStringLiteral("random \u203A long one [03:35]")));
}

TEST_F(Looping, RandomAndRndPickAmongAllTheirCandidates)
{
  std::set<QString> random;
  std::set<QString> rnd;
  for (int i = 0; i < 60; ++i) {
    w.Owner(QStringLiteral(".random"));
    random.insert(w.form.File1.FileName());
    w.Owner(QStringLiteral(".rnd long"));
    rnd.insert(w.form.List1.List(w.form.List1.ListIndex()));
  }
  // Each of 3 (or 2) candidates is missed in 60 draws with a chance below 1e-10.
  EXPECT_EQ(random, (std::set<QString>{QStringLiteral("Short.mp3"), QStringLiteral("long one.mp3"),
                                       QStringLiteral("long two.mp3")}));
  EXPECT_EQ(rnd, (std::set<QString>{QStringLiteral("long one.mp3"), QStringLiteral("long two.mp3")}));
  EXPECT_THAT(w.Replies().last(), AnyOf(u"random \u203A long one [03:35]", u"random \u203A long two [03:35]"));
}

TEST_F(Looping, RandomWithNoFileSaysSoAtOnceAndOpensNothing)
{
  w.Library({});
  w.Owner(QStringLiteral(".random"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A no mp3s to play"));
  // The refusal comes without the one-second wait that follows the start of a song, and it does
  // not set the hold.
  EXPECT_DOUBLE_EQ(w.loop.Now(), 0.0);
  EXPECT_THAT(w.player.Opened(), IsEmpty());
  EXPECT_FALSE(w.form.holdloop);
}

// A song that cannot be played is not announced, and ".loop" then changes neither timer nor hold.
struct UnplayableCase {
  const char* line;
  const char* name;
};

class Unplayable : public Looping, public ::testing::WithParamInterface<UnplayableCase> {};

TEST_P(Unplayable, IsReportedAfterTheWait)
{
  w.Library({QStringLiteral("Broken.mp3")});
  w.player.MarkBroken(QStringLiteral("broken.mp3"));
  // Set beforehand because a successful ".loop" clears it; if it is still true afterwards, the
  // failed one left it alone.
  w.form.holdloop = true;
  w.Owner(QString::fromUtf8(GetParam().line));
  const QString name = QString::fromUtf8(GetParam().name);
  EXPECT_THAT(w.Replies(), ElementsAre(QStringLiteral("error \u203A <b>%1</b> could not be played.").arg(name)));
  EXPECT_DOUBLE_EQ(w.loop.Now(), 1.0);
  EXPECT_FALSE(w.form.tmrloop.Enabled());
  EXPECT_TRUE(w.form.holdloop);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
}

// ".random" reports the name as File1 spells it, the other two in the lower case of List1.
INSTANTIATE_TEST_SUITE_P(Lines, Unplayable,
                         ::testing::Values(UnplayableCase{".loop roken", "broken"}, UnplayableCase{".random", "Broken"},
                                           UnplayableCase{".rnd roken", "broken"}));

TEST(RandomNumber, GivesOneForAnEmptyListAndStaysWithinTheCount)
{
  EXPECT_EQ(RandomNumber(0), 1);
  // INT_MAX is the edge at which a range computed with n + 1 would overflow an int.
  for (const int n : {1, 2, 7, 100000, INT_MAX})
    for (int i = 0; i < 2000; ++i) {
      const int r = RandomNumber(n);
      ASSERT_GE(r, 1) << n;
      ASSERT_LE(r, n) << n;
    }
}

TEST(RandomNumber, GivesEveryNumberWithTheSameChance)
{
  constexpr int kN = 6;
  constexpr int kDraws = 60000;
  // One slot more than there are values, because draws start at 1; slot 0 stays unused.
  std::vector<int> counts(kN + 1, 0);
  for (int i = 0; i < kDraws; ++i)
    ++counts[RandomNumber(kN)];
  // Expected 10000 each with a standard deviation of about 91; 10% is more than ten of those.
  for (int v = 1; v <= kN; ++v) {
    EXPECT_GT(counts[v], 9000) << v;
    EXPECT_LT(counts[v], 11000) << v;
  }
}

TEST(RandomNumber, DrawsInQuickSuccessionDiffer)
{
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i)
    seen.insert(RandomNumber(1000000));
  // About one repeat is expected among 1000 draws from a million; a reseed per call repeats runs.
  EXPECT_GT(seen.size(), 990u);
}

} // namespace

// The player's events and the song that follows the open one, on the real player.

#include "PlayerFixture.h"

namespace {

using namespace playertest;

/** The events a player told, in order, and on which thread each came. */
struct Told {
  std::vector<PlayerEvent> events;
  bool offThread = false;
  Subscription subscription;

  explicit Told(MediaPlayer& player)
      : subscription(player.Subscribe([this, thread = std::this_thread::get_id()](const PlayerEvent& event) {
          offThread = offThread || std::this_thread::get_id() != thread;
          events.push_back(event);
        }))
  {
  }
  std::size_t Count(PlayerEvent::Kind kind) const
  {
    return std::size_t(std::count_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; }));
  }
};

TEST_F(Mpg123PlayerTest, TellsItsSubscribersOnTheirThreadWhenASongOpenedAndWhenItEnded)
{
  Song beep;
  ASSERT_NO_FATAL_FAILURE(MakeSong("beep", 44100, 2, {"0.5", "sine", "440"}, beep));
  Told told(Player());

  ASSERT_TRUE(Player().Open(beep.mp3));
  EXPECT_TRUE(told.events.empty()) << "told from inside Open, not posted";
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
  ASSERT_EQ(told.events.size(), 2U);
  EXPECT_EQ(told.events[0].kind, PlayerEvent::Kind::Opened);
  EXPECT_EQ(told.events[0].path, beep.mp3);
  EXPECT_FALSE(told.events[0].followed);
  EXPECT_EQ(told.events[1].path, beep.mp3);

  // Repeating, the seams are no end; switched off, the song ends once more.
  Player().Play();
  Player().SetRepeat(true);
  const std::size_t from = RecordedFrames();
  ASSERT_TRUE(Await([&] { return RecordedFrames() > from + 3 * beep.Frames(); }));
  EXPECT_EQ(told.Count(PlayerEvent::Kind::Ended), 1U) << "a seam told as an end";
  Player().SetRepeat(false);
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 2; }));
  EXPECT_FALSE(told.offThread);

  // Stopped, or no longer subscribed, nothing more is told.
  Player().Play();
  Player().Stop();
  Told later(Player());
  told.subscription.End();
  ASSERT_TRUE(Player().Open(beep.mp3));
  ASSERT_TRUE(Await([&] { return later.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(told.events.size(), 3U) << "told after the subscription ended";
}

TEST_F(Mpg123PlayerTest, TheNextSongFollowsWithoutAGapAndIsToldWhenItIsHeard)
{
  Song first;
  Song second;
  ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"0.6", "sine", "440"}, first));
  ASSERT_NO_FATAL_FAILURE(MakeSong("second", 44100, 2, {"0.8", "sine", "660"}, second));
  Told told(Player());

  ASSERT_TRUE(Player().Open(first.mp3));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return told.events.size() == 2; }));
  const PlayerEvent& followed = told.events[1];
  EXPECT_EQ(followed.kind, PlayerEvent::Kind::Opened);
  EXPECT_EQ(followed.path, second.mp3);
  EXPECT_TRUE(followed.followed);
  // Heard, not only decoded: the device has had the whole first song by then.
  EXPECT_GE(RecordedFrames(), first.Frames());
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(told.events.back().path, second.mp3);
  EXPECT_NEAR(Player().Duration(), 0.8, 0.001);
  EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());

  const Signal rendered = RecordingAfterEnd();
  const std::size_t start = FirstSound(rendered, 0);
  const std::size_t last = LastSound(rendered);
  ASSERT_NE(start, kNone);
  std::printf("[ measured ] longest silence inside the two songs: %zu frames\n",
              LongestInnerSilence(rendered, start, last));
  EXPECT_NEAR(double(last + 1 - start), double(first.Frames() + second.Frames()), 8.0)
      << "frames lost or added at the join";
  EXPECT_LT(LongestInnerSilence(rendered, start, last), 3U) << "silence at the join";
  const Match one = BestMatch(rendered, 0, start, first.reference, 0, first.Frames() - 16, 32);
  const Match two = BestMatch(rendered, 0, start + first.Frames(), second.reference, 0, second.Frames() - 16, 32);
  EXPECT_LE(std::abs(one.lag), 2);
  EXPECT_GT(one.correlation, 0.99);
  EXPECT_LE(std::abs(two.lag), 2);
  EXPECT_GT(two.correlation, 0.99);
}

TEST_F(Mpg123PlayerTest, ANextSongTakenBackBeforeTheSeamIsNotHeardEvenWhenAlreadyDecoded)
{
  Song first;
  Song second;
  ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"0.6", "sine", "440"}, first));
  ASSERT_NO_FATAL_FAILURE(MakeSong("second", 44100, 2, {"0.8", "sine", "660"}, second));
  Told told(Player());

  ASSERT_TRUE(Player().Open(first.mp3));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  // The decoder runs a second ahead: the next song is decoded by now.
  ASSERT_TRUE(Await([&] { return Player().CurrentPosition() >= 0.2; }));
  ASSERT_TRUE(Player().SetNext(QString()));
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(told.events.size(), 2U) << "the next song was told";
  EXPECT_EQ(told.events.back().path, first.mp3);

  const Signal rendered = RecordingAfterEnd();
  const std::size_t start = FirstSound(rendered, 0);
  ASSERT_NE(start, kNone);
  EXPECT_NEAR(double(LastSound(rendered) + 1 - start), double(first.Frames()), 8.0) << "the next song was heard";
}

TEST_F(Mpg123PlayerTest, AStopBeforeTheSeamPlaysTheSongAgainAndTheNextOneStillFollows)
{
  Song first;
  Song second;
  ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"0.6", "sine", "440"}, first));
  ASSERT_NO_FATAL_FAILURE(MakeSong("second", 44100, 2, {"0.8", "sine", "660"}, second));
  Told told(Player());

  ASSERT_TRUE(Player().Open(first.mp3));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return Player().CurrentPosition() >= 0.2; }));
  Player().Stop();
  Player().Play();
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  ASSERT_EQ(told.events.size(), 3U);
  EXPECT_EQ(told.events[1].path, second.mp3);
  EXPECT_TRUE(told.events[1].followed);

  // The last stretch of sound is the whole first song, then the whole second one.
  const Signal rendered = RecordingAfterEnd();
  const std::size_t end = LastSound(rendered) + 1;
  ASSERT_GT(end, first.Frames() + second.Frames());
  const std::size_t join = end - second.Frames();
  EXPECT_LT(LongestInnerSilence(rendered, join - first.Frames() + 16, end - 1), 3U);
  const Match one = BestMatch(rendered, 0, join - first.Frames(), first.reference, 0, first.Frames() - 16, 32);
  const Match two = BestMatch(rendered, 0, join, second.reference, 0, second.Frames() - 16, 32);
  EXPECT_LE(std::abs(one.lag), 8);
  EXPECT_GT(one.correlation, 0.99);
  EXPECT_LE(std::abs(two.lag), 8);
  EXPECT_GT(two.correlation, 0.99);
}

TEST_F(Mpg123PlayerTest, OnlyASongOfTheSameRateCanFollowAndLengthOfNeedsNoPlaying)
{
  Song first;
  Song other;
  ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"0.6", "sine", "440"}, first));
  ASSERT_NO_FATAL_FAILURE(MakeSong("other", 48000, 2, {"0.8", "sine", "660"}, other));
  EXPECT_NEAR(Player().LengthOf(other.mp3), 0.8, 0.05);
  EXPECT_EQ(Player().LengthOf(PathOf("missing.mp3")), 0.0);
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped) << "LengthOf played";
  EXPECT_FALSE(Player().SetNext(first.mp3)) << "nothing open to follow";

  ASSERT_TRUE(Player().Open(first.mp3));
  EXPECT_FALSE(Player().SetNext(other.mp3));
  EXPECT_FALSE(Player().SetNext(PathOf("missing.mp3")));
  EXPECT_TRUE(Player().SetNext(QString()));
  Told told(Player());
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(told.Count(PlayerEvent::Kind::Opened), 1U);
}

} // namespace

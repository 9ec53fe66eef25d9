// The player's events and the song that follows the open one, on the real player.

#include "PlayerFixture.h"

namespace {

using namespace playertest;

/** The events a player told, in order, and on which thread each came. */
struct Told {
  std::vector<PlayerEvent> events;
  bool offThread = false;
  platform::Subscription subscription;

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

double ToneDb(const Signal& signal, std::size_t start, std::size_t frames, double hz, int rate);

class Following : public Mpg123PlayerTest {
protected:
  /** Makes `first` (0.6 s of 440 Hz) and `second` (0.8 s of 660 Hz), both at 44.1 kHz. */
  void MakeTwoSongs()
  {
    ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"0.6", "sine", "440"}, first));
    ASSERT_NO_FATAL_FAILURE(MakeSong("second", 44100, 2, {"0.8", "sine", "660"}, second));
  }

  /**
   * That `second` followed `first` without a gap, was told when heard, and played to its end;
   * `from`: the recording's frame before the first sound of `first`.
   */
  void ExpectAJoin(const Told& told, std::size_t from);

  Song first;
  Song second;
};

TEST_F(Following, TheNextSongFollowsWithoutAGapAndIsToldWhenItIsHeard)
{
  ASSERT_NO_FATAL_FAILURE(MakeTwoSongs());
  Told told(Player());

  ASSERT_TRUE(Player().Open(first.mp3));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return told.events.size() == 2; }));
  ASSERT_NO_FATAL_FAILURE(ExpectAJoin(told, 0));
}

TEST_F(Following, ANextSongNamedOnceTheEndIsDecodedStillFollowsWithoutAGap)
{
  ASSERT_NO_FATAL_FAILURE(MakeTwoSongs());
  Told told(Player());

  ASSERT_TRUE(Player().Open(first.mp3));
  // The decoder runs a second ahead: the whole first song is decoded by now, its end too.
  ASSERT_TRUE(Await([&] { return Player().CurrentPosition() >= 0.2; }));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return told.events.size() == 2; }));
  ASSERT_NO_FATAL_FAILURE(ExpectAJoin(told, 0));
}

void Following::ExpectAJoin(const Told& told, std::size_t from)
{
  ASSERT_GE(told.events.size(), 2U);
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
  const std::size_t start = FirstSound(rendered, from);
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

TEST_F(Following, ANextSongTakenBackBeforeTheSeamIsNotHeardEvenWhenAlreadyDecoded)
{
  ASSERT_NO_FATAL_FAILURE(MakeTwoSongs());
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

TEST_F(Following, AStopBeforeTheSeamPlaysTheSongAgainAndTheNextOneStillFollows)
{
  ASSERT_NO_FATAL_FAILURE(MakeTwoSongs());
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

TEST_F(Mpg123PlayerTest, OnlyASongThatCanBeReadCanFollowAndLengthOfNeedsNoPlaying)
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
  EXPECT_FALSE(Player().SetNext(PathOf("missing.mp3")));
  EXPECT_TRUE(Player().SetNext(QString()));
  Told told(Player());
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  EXPECT_EQ(told.Count(PlayerEvent::Kind::Opened), 1U);
}

// A song of another rate follows without a gap too: brought to the rate the device runs at, at its
// own length and pitch.
TEST_F(Following, ASongOfAnotherRateFollowsWithoutAGapAtItsLengthAndPitch)
{
  const struct {
    int firstRate;
    int secondRate;
  } cases[] = {{44100, 48000}, {44100, 22050}, {44100, 32000}}; // the recording is at 44.1 kHz
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstRate) + " then " + std::to_string(c.secondRate));
    const std::string suffix = std::to_string(c.firstRate) + "-" + std::to_string(c.secondRate);
    ASSERT_NO_FATAL_FAILURE(
        MakeSong(QString::fromStdString("first" + suffix), c.firstRate, 2, {"0.6", "sine", "440"}, first));
    ASSERT_NO_FATAL_FAILURE(
        MakeSong(QString::fromStdString("second" + suffix), c.secondRate, 2, {"0.8", "sine", "660"}, second));
    Told told(Player());
    const std::size_t from = RecordedFrames();
    ASSERT_TRUE(Player().Open(first.mp3));
    ASSERT_TRUE(Player().SetNext(second.mp3));
    ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
    ASSERT_EQ(told.events.size(), 3U);
    EXPECT_TRUE(told.events[1].followed);
    EXPECT_NEAR(Player().Duration(), 0.8, 0.001);

    const Signal rendered = RecordingAfterEnd();
    const std::size_t start = FirstSound(rendered, from);
    const std::size_t last = LastSound(rendered);
    ASSERT_NE(start, kNone);
    const auto secondFrames = static_cast<std::size_t>(0.8 * c.firstRate);
    std::printf("[ measured ] %d Hz then %d Hz: longest silence inside %zu frames, %zd frames from the length\n",
                c.firstRate, c.secondRate, LongestInnerSilence(rendered, start, last),
                static_cast<std::ptrdiff_t>(last + 1 - start) -
                    static_cast<std::ptrdiff_t>(first.Frames() + secondFrames));
    EXPECT_LT(LongestInnerSilence(rendered, start, last), 3U) << "silence at the join";
    EXPECT_NEAR(double(last + 1 - start), double(first.Frames() + secondFrames), 16.0) << "frames lost or added";
    // Its pitch and level: the second song's middle holds 660 Hz at the device's rate, as loud as the
    // first song's 440 Hz (sox makes both at one amplitude), not a tone shifted by the rates' ratio.
    const std::size_t window = first.Frames() / 2;
    const std::size_t middle = start + first.Frames() + secondFrames / 2 - window / 2;
    const double at660 = ToneDb(rendered, middle, window, 660, c.firstRate);
    const double shifted = ToneDb(rendered, middle, window, 660.0 * c.secondRate / c.firstRate, c.firstRate);
    EXPECT_GT(at660 - shifted, 20.0) << "the pitch moved";
    EXPECT_NEAR(at660, ToneDb(rendered, start + first.Frames() / 4, window, 440, c.firstRate), 1.0);
  }
}

/** The power of the `hz` component of `frames` frames of channel 0 from `start`, in dB. */
double ToneDb(const Signal& signal, std::size_t start, std::size_t frames, double hz, int rate)
{
  double re = 0.0;
  double im = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * 3.141592653589793 * hz * double(i) / rate;
    re += signal.At(start + i, 0) * std::cos(phase);
    im -= signal.At(start + i, 0) * std::sin(phase);
  }
  return 10.0 * std::log10((re * re + im * im) / double(frames) + 1e-30);
}

TEST_F(Mpg123PlayerTest, AFadeMixesTheNextSongInOverTheLastSecondsAtAnEvenLevel)
{
  Song first;
  Song second;
  // Longer than twice the fade: a fade takes at most half of the song it ends.
  ASSERT_NO_FATAL_FAILURE(MakeSong("first", 44100, 2, {"7", "sine", "440"}, first));
  ASSERT_NO_FATAL_FAILURE(MakeSong("second", 44100, 2, {"7", "sine", "660"}, second));
  Told told(Player());
  Player().SetFade(3.0);
  EXPECT_DOUBLE_EQ(Player().Fade(), 3.0);
  ASSERT_TRUE(Player().Open(first.mp3));
  ASSERT_TRUE(Player().SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return told.Count(PlayerEvent::Kind::Ended) == 1; }));
  ASSERT_EQ(told.Count(PlayerEvent::Kind::Opened), 2U);
  EXPECT_TRUE(told.events[1].followed);

  const Signal rendered = RecordingAfterEnd();
  const std::size_t start = FirstSound(rendered, 0);
  const std::size_t last = LastSound(rendered);
  ASSERT_NE(start, kNone);
  const double fade = 3.0 * first.rate;
  const double heard = double(last + 1 - start);
  std::printf("[ measured ] %.0f frames heard, the two songs %zu, the fade %.0f\n", heard,
              first.Frames() + second.Frames(), double(first.Frames() + second.Frames()) - heard);
  EXPECT_GE(heard, double(first.Frames() + second.Frames()) - fade - 16);
  EXPECT_LE(heard, double(first.Frames() + second.Frames()) - fade + 1100) << "no fade";

  // In the middle of the fade both are heard, each at half its power.
  const std::size_t window = 4096;
  const double alone440 = ToneDb(first.reference, 44100, window, 440, first.rate);
  const double alone660 = ToneDb(second.reference, 44100, window, 660, second.rate);
  const std::size_t middle = start + first.Frames() - std::size_t(fade / 2) - window / 2;
  const double mid440 = ToneDb(rendered, middle, window, 440, first.rate) - alone440;
  const double mid660 = ToneDb(rendered, middle, window, 660, first.rate) - alone660;
  std::printf("[ measured ] in the middle of the fade: 440 Hz %+.2f dB, 660 Hz %+.2f dB\n", mid440, mid660);
  EXPECT_NEAR(mid440, -3.0, 1.5);
  EXPECT_NEAR(mid660, -3.0, 1.5);

  // The level never dips by more than 3 dB, from the first song alone to the second alone.
  const double alone = LevelDb(first.reference, 0, 44100, 2048);
  double lowest = 0.0;
  for (std::size_t at = start + 22050; at + 2048 < last - 22050; at += 2048)
    lowest = std::min(lowest, LevelDb(rendered, 0, at, 2048) - alone);
  std::printf("[ measured ] the lowest level on the way: %+.2f dB\n", lowest);
  EXPECT_GT(lowest, -3.0);
}

} // namespace

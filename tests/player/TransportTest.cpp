/*
 * Tests the lines that steer the player: volume, stop, pause and unpause, balance, mute and jump.
 * The fixture offers one 200 s song; the tests send lines as the owner and compare the replies and
 * the player's state with what is expected. The form's holdloop and tmrloop link pausing to
 * repeating: a pause sets the hold, and an unpause releases it only while the timer is enabled.
 */
#include "interfaces/MediaPlayer.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using ::testing::ElementsAre;

namespace {

class Transport : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Library({QStringLiteral("tune.mp3")});
    // At 200 s one percent is 2 s, which keeps the expected positions whole: ".jump 50" gives 100
    // s, shown as 1:40.
    w.player.SetLength(QStringLiteral("tune.mp3"), 200.0);
  }
  /** Plays tune.mp3 and clears the room's lines; the song is then 1 s in. */
  void PlayTune()
  {
    w.Owner(QStringLiteral(".play tune"));
    w.ClearLines();
  }
  World w;
};

struct VolumeCase {
  const char* line;
  std::optional<std::int32_t> volume; // none: refused
  const char* shown;                  // the value the reply repeats
};

class Volume : public Transport, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Volume, SetsAPercentageOfTheRangeOrRefusesTheValue)
{
  const VolumeCase& c = GetParam();
  // No accepted line in the table yields this value, so finding it again shows that a refusal left
  // the volume alone.
  constexpr std::int32_t kBefore = -777;
  w.player.SetVolume(kBefore);
  w.Owner(QString::fromUtf8(c.line));
  if (c.volume) {
    EXPECT_EQ(w.player.Volume(), *c.volume);
    EXPECT_THAT(w.Replies(), ElementsAre(QStringLiteral("volume set to \u203A ") + QString::fromUtf8(c.shown) + u'%'));
  } else {
    EXPECT_EQ(w.player.Volume(), kBefore);
    EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A invalid value"));
  }
}

// An accepted value v sets -2500 + 25 * v: 20 gives -2000, and 50.5 gives -1237.5, rounded to
// -1238. The reply repeats the text as typed, not the number. In ".vol50" the 5 is the skipped
// character, so only "0" is left. A minus sign is refused even in "-0" and "5e-1", and the
// upper-case ".VOL" gets the error too.
INSTANTIATE_TEST_SUITE_P(Lines, Volume,
                         ::testing::Values(VolumeCase{".vol 0", -2500, "0"}, VolumeCase{".vol 100", 0, "100"},
                                           VolumeCase{".vol 50", -1250, "50"},
                                           // Halves go to the even neighbour: -1237.5, -2462.5, -2487.5.
                                           VolumeCase{".vol 50.5", -1238, "50.5"}, VolumeCase{".vol 1.5", -2462, "1.5"},
                                           VolumeCase{".vol 0.5", -2488, "0.5"}, VolumeCase{".vol 1e2", 0, "1e2"},
                                           VolumeCase{".vol +20", -2000, "+20"},
                                           // The character after the "l" is skipped; blanks after it are kept.
                                           VolumeCase{".vol50", -2500, "0"}, VolumeCase{".vol  50", -1250, " 50"},
                                           VolumeCase{".VOL 50", {}, ""}, VolumeCase{".volume 50", {}, ""},
                                           VolumeCase{".vol 101", {}, ""}, VolumeCase{".vol 100.01", {}, ""},
                                           VolumeCase{".vol -5", {}, ""}, VolumeCase{".vol -0", {}, ""},
                                           VolumeCase{".vol 5e-1", {}, ""}, VolumeCase{".vol abc", {}, ""},
                                           VolumeCase{".vol", {}, ""}, VolumeCase{".vol 1,5", {}, ""},
                                           VolumeCase{".vol nan", {}, ""}, VolumeCase{".vol inf", {}, ""}));

TEST_F(Transport, StopEndsThePlayAndTheRepeatingAndNeverRefuses)
{
  // No song has been opened yet, and ".stop" still answers as it does for a playing one.
  w.Owner(QStringLiteral(".stop"));
  w.Owner(QStringLiteral(".loop tune"));
  ASSERT_TRUE(w.form.tmrloop.Enabled());
  w.Owner(QStringLiteral(".STOP"));
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
  EXPECT_FALSE(w.form.tmrloop.Enabled());
  EXPECT_THAT(w.Replies(), ElementsAre(u"player stopped", u"now looping \u203A tune [03:20]", u"player stopped"));
}

TEST_F(Transport, PauseAndUnpauseRefuseWithNoSong)
{
  // The hold starts opposite to what a successful line would leave: ".pause" sets it, and
  // ".unpause" clears it while the timer is enabled.
  w.form.holdloop = false;
  w.Owner(QStringLiteral(".pause"));
  EXPECT_FALSE(w.form.holdloop);
  w.form.holdloop = true;
  w.form.tmrloop.SetEnabled(true);
  w.Owner(QStringLiteral(".unpause"));
  EXPECT_TRUE(w.form.holdloop);
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A no song to pause", u"error \u203A no song to resume"));
}

TEST_F(Transport, PauseHoldsThePositionAndUnpauseGoesOn)
{
  PlayTune();
  w.Run(9.0);
  w.Owner(QStringLiteral(".pause"));
  w.Run(30.0);
  w.Owner(QStringLiteral(".pause")); // pauses again and says so again
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPaused);
  EXPECT_TRUE(w.form.holdloop);
  w.Owner(QStringLiteral(".unpause"));
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
  // 1 s from PlayTune and 9 s from the first run; the 30 s spent paused add nothing.
  EXPECT_DOUBLE_EQ(w.player.CurrentPosition(), 10.0);
  // Without repeating on, unpausing leaves the hold alone.
  EXPECT_TRUE(w.form.holdloop);
  EXPECT_THAT(w.Replies(),
              ElementsAre(u"player paused \u203A [00:10]", u"player paused \u203A [00:10]", u"player resumed"));
}

TEST_F(Transport, UnpauseWhileRepeatingIsOnReleasesTheHold)
{
  w.Library({QStringLiteral("short.mp3"), QStringLiteral("other.mp3")});
  w.player.SetLength(QStringLiteral("short.mp3"), 3.0);
  w.Owner(QStringLiteral(".loop other"));
  w.Owner(QStringLiteral(".play short")); // held: plays once
  // Song time goes from 1 to 6, past the end at 3, without a restart because ".play" set the hold.
  w.Run(5.0);
  EXPECT_EQ(w.player.Restarts(), 0);
  w.Owner(QStringLiteral(".play short"));
  w.Owner(QStringLiteral(".pause"));
  w.Owner(QStringLiteral(".unpause"));
  EXPECT_FALSE(w.form.holdloop);
  // With the hold released, the repeating applies to the song that is open now, not to the one
  // ".loop" had named.
  w.Run(5.0);
  EXPECT_GE(w.player.Restarts(), 1);
  EXPECT_EQ(w.player.OpenFile(), w.form.File1.Path() + QStringLiteral("/short.mp3"));
}

struct SettingCase {
  const char* line;
  const char* reply;
  std::optional<std::int32_t> balance; // none: left alone
  std::optional<bool> mute;            // none: left alone
};

class AudioSetting : public Transport, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(AudioSetting, ActsAndSaysSoWithOrWithoutASong)
{
  const SettingCase& c = GetParam();
  constexpr std::int32_t kBalanceBefore = 1;
  // Starts as the opposite of the expected state so that ".mute" and ".Unmute" have something to
  // change; for the balance lines it only has to stay true.
  const bool muteBefore = c.mute ? !*c.mute : true;
  // Both passes share one World, so the settings are put back each time. The pass without a song
  // must come first, since the tune goes on playing after the other.
  for (const bool withSong : {false, true}) {
    w.ClearLines();
    w.player.SetBalance(kBalanceBefore);
    w.player.SetMute(muteBefore);
    if (withSong)
      PlayTune();
    w.Owner(QString::fromUtf8(c.line));
    EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply)));
    EXPECT_EQ(w.player.Balance(), c.balance.value_or(kBalanceBefore));
    EXPECT_EQ(w.player.Mute(), c.mute.value_or(muteBefore));
    EXPECT_EQ(w.player.PlayState(), withSong ? MediaPlayer::kPlaying : MediaPlayer::kStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, AudioSetting,
                         ::testing::Values(SettingCase{".balance left", "balance \u203A left speaker", -5000, {}},
                                           SettingCase{".balance right", "balance \u203A right speaker", 5000, {}},
                                           SettingCase{".BALANCE NORMAL", "balance \u203A middle", 250, {}},
                                           SettingCase{".mute", "sound muted", {}, true},
                                           SettingCase{".Unmute", "sound unmuted", {}, false}));

TEST_F(Transport, BalanceNeedsTheExactLine)
{
  w.player.SetBalance(1);
  // Extra blanks or an unknown side bring no reply at all, unlike ".vol" and ".jump", which answer
  // a bad value with an error.
  for (const char* line : {".balance", ".balance  left", ".balance left ", ".balance middle"})
    w.Owner(QString::fromUtf8(line));
  EXPECT_EQ(w.player.Balance(), 1);
  EXPECT_TRUE(w.Replies().isEmpty());
}

struct JumpCase {
  const char* line;
  const char* reply;
  double position; // after the jump; negative: unchanged
};

class Jump : public Transport, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jump, SeeksToAPercentageOfTheSong)
{
  const JumpCase& c = GetParam();
  PlayTune();
  const double before = w.player.CurrentPosition();
  w.Owner(QString::fromUtf8(c.line));
  EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply)));
  EXPECT_DOUBLE_EQ(w.player.CurrentPosition(), c.position < 0 ? before : c.position);
}

INSTANTIATE_TEST_SUITE_P(Lines, Jump,
                         ::testing::Values(JumpCase{".jump 50", "jumped to \u203A 50% [1:40/3:20]", 100.0},
                                           JumpCase{".jump 0", "jumped to \u203A 0% [0:00/3:20]", 0.0},
                                           JumpCase{".jump 12.5", "jumped to \u203A 12.5% [0:24/3:20]", 24.0},
                                           JumpCase{".jump 99.5", "jumped to \u203A 99.5% [3:20/3:20]", 200.0},
                                           JumpCase{".jump  30", "jumped to \u203A  30% [1:00/3:20]", 60.0},
                                           JumpCase{".jump 100.4", "error \u203A invalid jump value", -1},
                                           JumpCase{".jump -10", "error \u203A invalid jump value", -1},
                                           JumpCase{".jump", "error \u203A invalid jump value", -1},
                                           JumpCase{".JUMP 30", "error \u203A invalid jump value", -1}));

TEST_F(Transport, TheSameJumpTwiceSeeksBothTimes)
{
  PlayTune();
  w.Owner(QStringLiteral(".jump 30"));
  // Moves the song on to 75 s, so a position of 60 s afterwards shows that the second jump did
  // seek, though it asks for the same value.
  w.Run(15.0);
  w.Owner(QStringLiteral(".jump 30"));
  EXPECT_EQ(w.form.slidetime.Value(), 30);
  EXPECT_DOUBLE_EQ(w.player.CurrentPosition(), 60.0);
  EXPECT_THAT(w.Replies(), ElementsAre(u"jumped to \u203A 30% [1:00/3:20]", u"jumped to \u203A 30% [1:00/3:20]"));
}

TEST_F(Transport, JumpNeedsAGoodValueFirstAndThenASong)
{
  // With no song open, 30 is refused for the missing song but 300 for its value, so the value is
  // checked first. Neither refusal moves the slider.
  w.Owner(QStringLiteral(".jump 30"));
  w.Owner(QStringLiteral(".jump 300"));
  EXPECT_EQ(w.form.slidetime.Value(), 0);
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A no song to jump", u"error \u203A invalid jump value"));
}

} // namespace

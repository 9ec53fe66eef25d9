#include "form/NowPlaying.h"
#include "support/FakeMediaPlayer.h"
#include "support/QStringPrinter.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace {

TEST(NowPlaying, SaysWhatThePlayerPlaysAndWhere)
{
  World world;
  FakeMediaPlayer& device = world.player;
  WatchedPlayer player(device);
  EXPECT_EQ(NowPlayingText(player), QString()) << "nothing opened";

  const QString music = world.Library({QStringLiteral("abba - dancing queen.mp3"), QStringLiteral("broken.mp3")});
  device.SetLength(QStringLiteral("abba - dancing queen.mp3"), 215.0);
  ASSERT_TRUE(player.Open(music + QStringLiteral("/abba - dancing queen.mp3")));
  world.Run(83.4);
  EXPECT_EQ(NowPlayingText(player), u"Playing: abba - dancing queen  01:23 / 03:35");
  player.Pause();
  EXPECT_EQ(NowPlayingText(player), u"Paused: abba - dancing queen  01:23 / 03:35");
  player.Stop();
  EXPECT_EQ(NowPlayingText(player), QString());

  device.MarkBroken(QStringLiteral("broken.mp3"));
  EXPECT_FALSE(player.Open(music + QStringLiteral("/broken.mp3")));
  EXPECT_EQ(player.OpenFile(), QString());
  EXPECT_EQ(NowPlayingText(player), QString()) << "a failed open plays nothing";
}

TEST(NowPlaying, SaysThatNobodyHearsItWhileASongPlaysWithoutASoundDevice)
{
  World world;
  WatchedPlayer player(world.player);
  const QString music = world.Library({QStringLiteral("abba.mp3")});
  const QString silently = QStringLiteral("no sound device: playing silently");
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    world.player.SetSilent(silent);
    EXPECT_EQ(SoundNotice(player), QString()) << "nothing plays";
    ASSERT_TRUE(player.Open(music + QStringLiteral("/abba.mp3")));
    EXPECT_EQ(SoundNotice(player), silent ? silently : QString());
    player.Pause();
    EXPECT_EQ(SoundNotice(player), silent ? silently : QString());
    player.Stop();
    EXPECT_EQ(SoundNotice(player), QString()) << "stopped, nothing is missed";
  }
}

TEST(NowPlaying, TheWatchedPlayerPassesTheRepeatOnToThePlayer)
{
  World world;
  WatchedPlayer player(world.player);
  player.SetRepeat(true);
  EXPECT_TRUE(world.player.Repeat()) << "a loop runs from the end into the start without a gap";
  player.SetRepeat(false);
  EXPECT_FALSE(world.player.Repeat());
}

} // namespace

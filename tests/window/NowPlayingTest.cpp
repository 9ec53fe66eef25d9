/*
 * Checks the two texts made from the player's state: NowPlayingText, the song with its position
 * and length, and SoundNotice, the warning that nobody hears it. The tests drive the fake device
 * directly and let time pass with World::Run, then read the texts through a WatchedPlayer around
 * that same device. The watcher is made before the first song is opened, so it is there for every
 * change.
 */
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
  ASSERT_TRUE(device.Open(music + QStringLiteral("/abba - dancing queen.mp3")));
  world.Run(83.4);
  // 83.4 seconds are shown as 01:23, the fraction cut off, and the length of 215 seconds as 03:35.
  EXPECT_EQ(NowPlayingText(player), u"Playing: abba - dancing queen  01:23 / 03:35");
  device.Pause();
  EXPECT_EQ(NowPlayingText(player), u"Paused: abba - dancing queen  01:23 / 03:35");
  device.Stop();
  EXPECT_EQ(NowPlayingText(player), QString());

  device.MarkBroken(QStringLiteral("broken.mp3"));
  EXPECT_FALSE(device.Open(music + QStringLiteral("/broken.mp3")));
  world.Run(1.0);
  EXPECT_EQ(NowPlayingText(player), QString()) << "a failed open plays nothing";
  // Play after the failed open must not fall back on the song that was stopped earlier.
  device.Play();
  EXPECT_EQ(NowPlayingText(player), QString()) << "nor does the song before it come back";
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
    ASSERT_TRUE(world.player.Open(music + QStringLiteral("/abba.mp3")));
    EXPECT_EQ(SoundNotice(player), silent ? silently : QString());
    world.player.Pause();
    // A paused song still counts as playing for the notice; only stopping takes it away.
    EXPECT_EQ(SoundNotice(player), silent ? silently : QString());
    world.player.Stop();
    EXPECT_EQ(SoundNotice(player), QString()) << "stopped, nothing is missed";
  }
}

TEST(NowPlaying, FollowsTheSongThatFollowedByItself)
{
  World world;
  FakeMediaPlayer& device = world.player;
  WatchedPlayer player(device);
  const QString music = world.Library({QStringLiteral("one.mp3"), QStringLiteral("two.mp3")});
  device.SetLength(QStringLiteral("one.mp3"), 10.0);
  device.SetLength(QStringLiteral("two.mp3"), 100.0);
  ASSERT_TRUE(device.Open(music + QStringLiteral("/one.mp3")));
  world.Run(1.0); // the form's queue, empty, has told the player that nothing follows
  ASSERT_TRUE(device.SetNext(music + QStringLiteral("/two.mp3")));
  world.Run(4.0);
  EXPECT_EQ(NowPlayingText(player), u"Playing: one  00:05 / 00:10");
  // 15 seconds have now passed in all: 10 used up "one", so "two" stands at 5 of its 100 seconds,
  // with no call to Open in between.
  world.Run(10.0);
  EXPECT_EQ(NowPlayingText(player), u"Playing: two  00:05 / 01:40");
}

} // namespace

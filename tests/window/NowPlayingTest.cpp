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
  EXPECT_EQ(NowPlayingText(player), u"Playing: abba - dancing queen  01:23 / 03:35");
  device.Pause();
  EXPECT_EQ(NowPlayingText(player), u"Paused: abba - dancing queen  01:23 / 03:35");
  device.Stop();
  EXPECT_EQ(NowPlayingText(player), QString());

  device.MarkBroken(QStringLiteral("broken.mp3"));
  EXPECT_FALSE(device.Open(music + QStringLiteral("/broken.mp3")));
  world.Run(1.0);
  EXPECT_EQ(NowPlayingText(player), QString()) << "a failed open plays nothing";
  device.Play();
  EXPECT_EQ(NowPlayingText(player), QString()) << "nor does the song before it come back";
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
  world.Run(10.0);
  EXPECT_EQ(NowPlayingText(player), u"Playing: two  00:05 / 01:40");
}

} // namespace

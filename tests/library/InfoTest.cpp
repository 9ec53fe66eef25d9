#include "interfaces/MediaPlayer.h"
#include "support/World.h"
#include "TagFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;

namespace {

/** tunzel listening in a room; records when each reply was shown. */
class Inf : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Keep(w.client.SubscribeLines([this](const QString& speaker, const QString&) {
      if (speaker == World::kOwner)
        times.push_back(w.loop.Now());
    }));
  }
  /** A library with these files, each holding `audio` and then `tag` (an empty tag: none). */
  QString Library(const QStringList& names, const QList<QByteArray>& tags)
  {
    const QString dir = w.Library(names);
    for (qsizetype i = 0; i < names.size(); ++i)
      WriteFile(dir + u'/' + names[i], Audio() + tags.value(i));
    return dir;
  }
  /** The times of the replies, the typed command's line left out. */
  std::vector<double> ReplyTimes() const { return {times.begin() + 1, times.end()}; }

  World w;
  std::vector<double> times;
};

const QByteArray kMySong = TagBlock({"My Song          ", "The Artist", "Best Of", "1999", "Great"});

TEST_F(Inf, ShowsTheNameAndFourFieldsASecondApart)
{
  // The list names its files in lower case; the disk spells this one otherwise.
  Library({"my song.MP3", "Other.mp3"}, {kMySong, TagBlock({"Other"})});
  w.Owner(".inf my song");
  EXPECT_THAT(w.Replies(), ElementsAre("viewing id3 \u203A my song", "album \u203A Best Of", "title \u203A My Song",
                                       "year \u203A 1999", "comments \u203A Great"));
  EXPECT_EQ(ReplyTimes(), (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0}));
  // No wait after the last line.
  EXPECT_DOUBLE_EQ(w.loop.Now(), 4.0);
  EXPECT_EQ(w.form.List1.Items(), QStringList{"my song.mp3"});
  EXPECT_EQ(w.form.List1.ListIndex(), 0);
}

TEST_F(Inf, NeverShowsTheArtist)
{
  Library({"song.mp3"}, {kMySong});
  w.Owner(".inf song");
  ASSERT_EQ(w.Replies().size(), 5);
  for (const QString& reply : w.Replies())
    EXPECT_FALSE(reply.contains(QStringLiteral("Artist"))) << reply.toStdString();
}

TEST_F(Inf, AFileWithoutATagShowsNoneOnEachLine)
{
  Library({"plain.mp3"}, {QByteArray()});
  w.Owner(".inf plain");
  EXPECT_THAT(w.Replies(), ElementsAre("viewing id3 \u203A plain", "album \u203A [none]", "title \u203A [none]",
                                       "year \u203A [none]", "comments \u203A [none]"));
}

TEST_F(Inf, TheRoomShowsAZeroPaddedFieldUpToItsFirstZero)
{
  Library({"zero.mp3"}, {TagBlock({QByteArray("Zero\0\0\0", 7), "", QByteArray(30, '\0'), "    ", ""})});
  w.Owner(".inf zero");
  EXPECT_THAT(w.Replies(), ElementsAre("viewing id3 \u203A zero", "album \u203A ", "title \u203A Zero",
                                       "year \u203A n/a", "comments \u203A n/a"));
}

// The name and the fields are text in the room: markup shows as it stands and opens no tag, and a
// line break stays inside its one line (U+FFFD, which 1252 carries as "?").
TEST_F(Inf, TheNameAndTheFieldsAreShownAsTextOnOneLineEach)
{
  Library({"Tom & Jerry <b>live.mp3"}, {TagBlock({"<font color=red>x", "", "one\r\ntwo", "<i>", "a & b &amp; c"})});
  w.Owner(".inf jerry");
  EXPECT_THAT(w.Replies(), ElementsAre("viewing id3 \u203A tom &amp; jerry &lt;b&gt;live", "album \u203A one??two",
                                       "title \u203A &lt;font color=red&gt;x", "year \u203A &lt;i&gt;",
                                       "comments \u203A a &amp; b &amp;amp; c"));
  // Five lines, one a field: nothing in a field made a line of its own.
  EXPECT_EQ(w.OwnerLines().size(), 6);
}

TEST_F(Inf, SeveralMatchesAskForMoreAtOnce)
{
  Library({"love me.mp3", "glove.mp3"}, {kMySong, kMySong});
  w.Owner(".inf love");
  EXPECT_THAT(w.Replies(), ElementsAre("2 mp3s found. be more specific."));
  EXPECT_DOUBLE_EQ(w.loop.Now(), 0.0);
  EXPECT_EQ(w.form.List1.ListCount(), 2);
}

TEST_F(Inf, NoMatchIsAnErrorFollowedByAWait)
{
  Library({"song.mp3"}, {kMySong});
  w.Owner(".inf Zzz");
  EXPECT_THAT(w.Replies(), ElementsAre("error \u203A <b>Zzz</b> was not found."));
  EXPECT_DOUBLE_EQ(w.loop.Now(), 1.0);
}

TEST_F(Inf, AloneItTakesTheOnlyFileOrCountsThemAll)
{
  Library({"only.mp3"}, {kMySong});
  w.Owner(".inf");
  EXPECT_THAT(w.Replies(), ElementsAre("viewing id3 \u203A only", "album \u203A Best Of", "title \u203A My Song",
                                       "year \u203A 1999", "comments \u203A Great"));
  w.ClearLines();
  Library({"one.mp3", "two.mp3", "three.mp3"}, {});
  w.Owner(".inf");
  EXPECT_THAT(w.Replies(), ElementsAre("3 mp3s found. be more specific."));
}

TEST_F(Inf, LeavesThePlayerAlone)
{
  const QString dir = Library({"playing.mp3", "song.mp3"}, {QByteArray(), kMySong});
  ASSERT_TRUE(w.player.Open(dir + QStringLiteral("/playing.mp3")));
  w.player.SetVolume(-1200);
  w.player.SetBalance(300);
  w.Owner(".inf song");
  ASSERT_EQ(w.Replies().size(), 5);
  EXPECT_EQ(w.player.Opened().size(), 1);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
  EXPECT_DOUBLE_EQ(w.player.CurrentPosition(), 4.0);
  EXPECT_EQ(w.player.Volume(), -1200);
  EXPECT_EQ(w.player.Balance(), 300);
}

TEST_F(Inf, ASecondInfDuringTheFirstChangesTheFileItsLinesReadFrom)
{
  Library({"a.mp3", "b.mp3"},
          {TagBlock({"A title", "", "A album", "2001", "A"}), TagBlock({"B title", "", "B album", "2002", "B"})});
  w.OwnerAt(1.5, ".inf b");
  w.Owner(".inf a");
  EXPECT_THAT(w.Replies(),
              ElementsAre("viewing id3 \u203A a", "album \u203A A album", "viewing id3 \u203A b",
                          "album \u203A B album", "title \u203A B title", "year \u203A 2002", "comments \u203A B",
                          // The first goes on, now reading the second file.
                          "title \u203A B title", "year \u203A 2002", "comments \u203A B"));
}

} // namespace

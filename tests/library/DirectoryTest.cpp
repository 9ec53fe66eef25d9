#include "commands/library/Directory.h"
#include "engine/Dispatcher.h"
#include "engine/Startup.h"
#include "support/FullFileSystem.h"
#include "support/World.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const QString kDirReply = QStringLiteral("mp3 directory \u203A ");
const QString kInvalid = QStringLiteral("error \u203A invalid directory");

// Opening for writing creates the file empty, and the temporary object closes it at once.
void Touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

class Directory : public ::testing::Test {
protected:
  void SetUp() override
  {
    world.Listen();
    music = world.Scratch() + QStringLiteral("/My Music");
    // A folder with an mp3 name must not be counted. Of the four files below, notes.txt drops out
    // as well, which leaves three. The space and the capitals in "My Music" test how the path is
    // taken and shown.
    QDir().mkpath(music + QStringLiteral("/sub.mp3"));
    for (const char* name : {"b.mp3", "A.MP3", ".hidden.mp3", "notes.txt"})
      Touch(music + u'/' + QString::fromUtf8(name));
  }
  World world;
  QString music;
};

TEST_F(Directory, ANewUserPointsTunzelAtAFolderAndCountsIt)
{
  world.Owner(QStringLiteral(".dir ") + music);
  world.Owner(QStringLiteral(".count"));
  world.Owner(QStringLiteral(".curdir"));
  // The reply to .dir shows the path in lower case, while .curdir keeps its case; both end in the
  // slash that was not typed.
  EXPECT_THAT(world.Replies(), ElementsAre(kDirReply + music.toLower() + u'/', u"total mp3s \u203A 3",
                                           QStringLiteral("dir \u203A ") + music + u'/'));
  EXPECT_THAT(world.form.File1.Entries(), ElementsAre(u".hidden.mp3", u"A.MP3", u"b.mp3"));
  EXPECT_FALSE(world.player.Mute()) << ".curdir only reports";
}

TEST_F(Directory, TheFolderIsRememberedAcrossARestart)
{
  world.Owner(QStringLiteral(".dir ") + music + u'/');
  EXPECT_EQ(world.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), music + u'/');

  // The next run reads the same store.
  World next;
  platform::Settings store(world.settings.File());
  Form1 form(next.loop, store, next.player, next.chat1, next.chat2, next.chat3,
             platform::Mpg123Player::PlayableExtensions());
  ConnectHandlers(form);
  InstanceLock lock(world.Scratch() + QStringLiteral("/next.lock"));
  ASSERT_TRUE(Form_Load(form, lock));
  next.Owner(QStringLiteral(".count"));
  EXPECT_EQ(next.Replies().last(), u"total mp3s \u203A 3");
}

TEST_F(Directory, ALeadingTildeSlashStandsForTheHomeFolderAndNothingElseIsExpanded)
{
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", world.Scratch().toUtf8());
  struct Case {
    const char* argument;
    QString saved; // empty: refused
  };
  const Case cases[] = {
      {"~/My Music", music + u'/'},
      {"~/My Music/", music + u'/'},
      {"~//My Music", world.Scratch() + QStringLiteral("//My Music/")},
      {"~", QString()},
      {"~My Music", QString()},
      {"~root/", QString()},
      {"/~/My Music", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    world.settings.SaveSetting(kSettingsApp, kDirectorySection, kDirectoryKey, QStringLiteral("/before/"));
    world.Owner(QStringLiteral(".dir ") + QString::fromUtf8(c.argument));
    const QString saved = world.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey);
    if (c.saved.isEmpty()) {
      EXPECT_EQ(world.Replies().last(), kInvalid);
      EXPECT_EQ(saved, u"/before/");
    } else {
      EXPECT_EQ(world.Replies().last(), kDirReply + c.saved.toLower());
      EXPECT_EQ(saved, c.saved);
      EXPECT_EQ(world.form.File1.ListCount(), 3);
    }
  }
  qputenv("HOME", home);
}

TEST_F(Directory, AnInvalidDirectoryChangesNothing)
{
  // A valid folder is set first, so that a refused one would show if it replaced the path or the
  // list.
  world.Owner(QStringLiteral(".dir ") + music);
  const QString emptyDir = world.Scratch() + QStringLiteral("/empty");
  const QString onlyHidden = world.Scratch() + QStringLiteral("/hidden");
  QDir().mkpath(emptyDir + QStringLiteral("/inner"));
  QDir().mkpath(onlyHidden);
  Touch(onlyHidden + QStringLiteral("/.secret.mp3"));
  // In turn: a missing path, a file, a folder holding only a subfolder, and one holding only a
  // hidden file.
  const QString candidates[] = {QStringLiteral("/nonexistent"), music + QStringLiteral("/notes.txt"), emptyDir,
                                onlyHidden};
  for (const QString& candidate : candidates) {
    world.ClearLines();
    world.Owner(QStringLiteral(".dir ") + candidate);
    EXPECT_THAT(world.Replies(), ElementsAre(kInvalid)) << candidate.toStdString();
  }
  world.Owner(QStringLiteral(".curdir"));
  EXPECT_EQ(world.Replies().last(), QStringLiteral("dir \u203A ") + music + u'/');
  EXPECT_EQ(world.form.File1.ListCount(), 3);
}

TEST_F(Directory, AFolderWithoutMp3sIsAcceptedAndCountsZero)
{
  const QString docs = world.Scratch() + QStringLiteral("/docs");
  QDir().mkpath(docs);
  // One visible file of any kind is enough for the folder to be accepted, unlike the hidden mp3 in
  // the test above.
  Touch(docs + QStringLiteral("/readme.txt"));
  world.Owner(QStringLiteral(".dir ") + docs);
  world.Owner(QStringLiteral(".count"));
  EXPECT_EQ(world.Replies().last(), u"total mp3s \u203A 0");
}

TEST_F(Directory, TheListFollowsTheDiskOnlyOnRefresh)
{
  world.Owner(QStringLiteral(".dir ") + music);
  // One file comes and one goes, so the count is 3 before and after; the entries show that the
  // refresh took effect.
  Touch(music + QStringLiteral("/c.mp3"));
  QFile::remove(music + QStringLiteral("/b.mp3"));
  world.Owner(QStringLiteral(".count"));
  world.Owner(QStringLiteral(".refresh"));
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies().mid(1),
              ElementsAre(u"total mp3s \u203A 3", u"mp3 file list refreshed", u"total mp3s \u203A 3"));
  EXPECT_THAT(world.form.File1.Entries(), ElementsAre(u".hidden.mp3", u"A.MP3", u"c.mp3"));
}

TEST_F(Directory, TheArgumentStartsTwoCharactersAfterTheFirstR)
{
  // Counting from 0, the r of ".dir /x" is at 3 and the argument starts at 5, after the space. In
  // ".directory" position 5 is the second c.
  world.Owner(QStringLiteral(".directory ") + music); // tests "ctory /…"
  world.Owner(QStringLiteral(".count extra"));        // not recognised
  world.Owner(QStringLiteral(".DIR ") + music);       // no lower-case "r": "DIR /…"
  // Three lines but two replies: the .count with extra text gets none.
  EXPECT_THAT(world.Replies(), ElementsAre(kInvalid, kInvalid));
}

TEST_F(Directory, AStoreThatCannotBeWrittenKeepsTheOldValueAndSaysSo)
{
  // The store's folder is a file, so nothing can be written there, not even by root.
  const QString blocker = world.Scratch() + QStringLiteral("/blocker");
  Touch(blocker);
  platform::Settings stuck(blocker + QStringLiteral("/tunzel.ini"));
  Form1 form(world.loop, stuck, world.player, world.chat1, world.chat2, world.chat3,
             platform::Mpg123Player::PlayableExtensions());
  world.chat1.SetHandler([&form](const QString& who, const QString& what) { Chat1_ChatMsg(form, who, what); });
  world.Owner(QStringLiteral(".dir ") + music);
  EXPECT_THAT(world.Replies(), ElementsAre(kDirReply));
  EXPECT_EQ(form.File1.ListCount(), 3);
}

TEST(FileList, IsInAlphabeticalOrderWithoutRegardToCase)
{
  World world;
  // A bare ".mp3" is listed, while "mp3" without the dot and a name that only contains ".mp3" are
  // not. "B.mp3" and "b.MP3" are equal but for case, and the capital comes first.
  world.Library({QStringLiteral("c.mp3"), QStringLiteral("B.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.MP3"),
                 QStringLiteral("x.mp3.txt"), QStringLiteral("mp3"), QStringLiteral(".mp3")});
  EXPECT_THAT(world.form.File1.Entries(), ElementsAre(u".mp3", u"a.mp3", u"B.mp3", u"b.MP3", u"c.mp3"));
}

TEST(FileList, ADirectoryThatVanishesListsNothing)
{
  World world;
  const QString dir = world.Library({QStringLiteral("a.mp3")});
  QDir(dir).removeRecursively();
  world.form.File1.Refresh();
  EXPECT_EQ(world.form.File1.ListCount(), 0);
  EXPECT_EQ(world.form.File1.FileName(), QString());
}

} // namespace

namespace {

// With the settings on a full disk, ".dir" still lists the new folder, but the store keeps the old
// one and the reply shows what the store holds.
TEST_F(Directory, OnAFullDiskTheReplyAndCurdirShowTheDirectoryStillSaved)
{
  FullFileSystem disk(QFileInfo(world.settings.File()).absolutePath());
  if (!disk.Mounted())
    GTEST_SKIP() << disk.WhyNot().toStdString();
  const QString old = world.Scratch() + QStringLiteral("/Old/");
  ASSERT_TRUE(world.settings.SaveSetting(kSettingsApp, kDirectorySection, kDirectoryKey, old));
  ASSERT_TRUE(disk.Fill());
  world.Owner(QStringLiteral(".dir ") + music);
  world.Owner(QStringLiteral(".curdir"));
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(),
              ElementsAre(kDirReply + old.toLower(), QStringLiteral("dir \u203A ") + old, u"total mp3s \u203A 3"));
}

} // namespace

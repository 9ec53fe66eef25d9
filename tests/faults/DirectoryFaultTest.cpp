// The MP3 directory going wrong under tunzel's feet, and directories that are odd from the start:
// each time the room hears the usual replies, the setting keeps what the owner chose, and once the
// directory is back nothing is lost.

#include "support/FileModesApply.h"
#include "support/World.h"

#include "commands/library/Directory.h"
#include "commands/songs/SongLookup.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One way to break the directory, with its undo. Both functions get the same path, and restore has
// to leave kSongs there, because the test counts two songs again afterwards.
struct DirectoryFault {
  const char* name;
  /** Breaks the directory; returns false when this fault cannot be made here (then why). */
  std::function<bool(const QString& dir, std::string& why)> apply;
  /** Puts the directory back as it was. */
  std::function<void(const QString& dir)> restore;
};

const QStringList kSongs{QStringLiteral("abba.mp3"), QStringLiteral("holiday.mp3")};

// The faults differ on disk, but one list of expected replies serves them all, so a new entry must
// make songs unplayable at once and leave the list empty after .refresh.
const DirectoryFault kFaults[] = {
    {"Removed", [](const QString& dir, std::string&) { return QDir(dir).removeRecursively(); },
     [](const QString& dir) { MakeFiles(dir, kSongs); }},
    {"Renamed", [](const QString& dir, std::string&) { return QDir().rename(dir, dir + QStringLiteral(" (old)")); },
     [](const QString& dir) { QDir().rename(dir + QStringLiteral(" (old)"), dir); }},
    {"MadeUnreadable",
     [](const QString& dir, std::string& why) {
       const QByteArray path = QFile::encodeName(dir);
       // A chmod that fails leaves why empty, so the test is then skipped without a reason.
       if (::chmod(path.constData(), 0) != 0)
         return false;
       // Mode 0 does not stop a privileged thread, so the fault is proved by trying. If the open
       // fails, the directory is unreadable as wanted; if it succeeds, the test is skipped.
       const int opened = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
       if (opened < 0)
         return true;
       ::close(opened);
       why = "this thread reads through any file mode here";
       return false;
     },
     [](const QString& dir) { ::chmod(QFile::encodeName(dir).constData(), 0755); }},
    {"ReplacedByAFile",
     [](const QString& dir, std::string&) {
       // The name is free for a file only once the directory has gone, hence the order. The
       // temporary QFile closes at the end of the expression and leaves an empty file behind.
       return QDir(dir).removeRecursively() && QFile(dir).open(QIODevice::WriteOnly);
     },
     [](const QString& dir) {
       // The file has to go first, since no directory can be made while it holds the name.
       QFile::remove(dir);
       MakeFiles(dir, kSongs);
     }},
    {"ReplacedByALinkToItself",
     [](const QString& dir, std::string&) { return QDir(dir).removeRecursively() && QFile::link(dir, dir); },
     [](const QString& dir) {
       // Removing works on the link itself, not on what it points to, so a link that never
       // resolves can still be cleared away.
       QFile::remove(dir);
       MakeFiles(dir, kSongs);
     }},
};

class DirectoryGone : public ::testing::TestWithParam<DirectoryFault> {};

// Takes one World through a sound listing, the fault and the repair, so that anything a stage
// spoils shows up in the next.
TEST_P(DirectoryGone, AfterDirTheRoomHearsTheUsualRepliesAndNothingIsLost)
{
  World w;
  // Has to be in place before apply is called, because MadeUnreadable checks the mode with an open
  // on this same thread.
  const FileModesApply modes; // an unreadable folder is unreadable for the superuser too
  w.Listen();
  // The capital M tells the replies apart: .dir answers in lower case, while .curdir and the
  // stored setting keep the path as it was typed.
  const QString music = w.Scratch() + QStringLiteral("/Music");
  MakeFiles(music, kSongs);
  w.Owner(QStringLiteral(".dir ") + music);
  ASSERT_THAT(w.Replies(), ElementsAre(QStringLiteral("mp3 directory \u203A ") + music.toLower() + u'/'));
  w.ClearLines();

  std::string why;
  // The fault strikes after .dir has listed both songs, so the commands that follow start from a
  // list that no longer matches the disk.
  if (!GetParam().apply(music, why))
    GTEST_SKIP() << why;

  // Up to .refresh the old list still counts: 2 songs, abba found but not playable, and [none] for
  // each tag of holiday. After it the list is empty, so the same .play abba ends in "was not
  // found".
  for (const char* line : {".count", ".play abba", ".inf holiday", ".refresh", ".count", ".play abba", ".curdir"})
    w.Owner(QString::fromUtf8(line));
  // Naming the broken directory again is refused, and the refusal must not touch the saved
  // setting, which is compared below.
  w.Owner(QStringLiteral(".dir ") + music);
  EXPECT_THAT(w.Replies(),
              ElementsAre(u"total mp3s \u203A 2", u"error \u203A <b>abba</b> could not be played.",
                          u"viewing id3 \u203A holiday", u"album \u203A [none]", u"title \u203A [none]",
                          u"year \u203A [none]", u"comments \u203A [none]", u"mp3 file list refreshed",
                          u"total mp3s \u203A 0", u"error \u203A <b>abba</b> was not found.",
                          QStringLiteral("dir \u203A ") + music + u'/', u"error \u203A invalid directory"));
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
  EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), music + u'/');

  GetParam().restore(music);
  w.ClearLines();
  // There is no .dir among these lines: .refresh alone has to find the songs again, through the
  // directory that was kept.
  for (const char* line : {".refresh", ".count", ".play abba"})
    w.Owner(QString::fromUtf8(line));
  EXPECT_THAT(w.Replies(),
              ElementsAre(u"mp3 file list refreshed", u"total mp3s \u203A 2", u"now playing \u203A abba [03:35]"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DirectoryGone, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<DirectoryFault>& fault) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so the entries of kFaults are named without spaces.
                           return std::string(fault.param.name);
                         });

// A command that needs the song's file, and what the room hears when that file has gone.
struct OpeningCommand {
  const char* line;
  // The complete replies in order, held as UTF-8 and converted before the comparison; .inf gives
  // five, the others one.
  std::vector<const char*> replies;
};

class SongDeletedAfterListing : public ::testing::TestWithParam<OpeningCommand> {};

TEST_P(SongDeletedAfterListing, IsReportedAndTheNextSongStillPlays)
{
  World w;
  w.Listen();
  const QString dir = w.Library(kSongs);
  // The file goes after the listing, so abba is still found by name. That is why the reply is
  // "could not be played" and not "was not found".
  ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/abba.mp3")));

  w.Owner(QString::fromUtf8(GetParam().line));
  QStringList expected;
  for (const char* reply : GetParam().replies)
    expected << QString::fromUtf8(reply);
  EXPECT_EQ(w.Replies(), expected);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kStopped);
  // Matters for .loop above all: a song that never started must not leave the timer enabled.
  EXPECT_FALSE(w.form.tmrloop.Enabled());

  w.ClearLines();
  // holiday.mp3 is still on disk, so a failure here would mean that the missing song left the
  // player unusable.
  w.Owner(QStringLiteral(".play holiday"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"now playing \u203A holiday [03:35]"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SongDeletedAfterListing,
    ::testing::Values(OpeningCommand{".play abba", {"error \u203A <b>abba</b> could not be played."}},
                      OpeningCommand{".loop abba", {"error \u203A <b>abba</b> could not be played."}},
                      OpeningCommand{".rnd abba", {"error \u203A <b>abba</b> could not be played."}},
                      OpeningCommand{".inf abba",
                                     {"viewing id3 \u203A abba", "album \u203A [none]", "title \u203A [none]",
                                      "year \u203A [none]", "comments \u203A [none]"}}));

// The plain test can share its name with the fixture above, because the parameterized suite is
// registered with the prefix "Commands/".
TEST(SongDeletedAfterListing, ByDoubleClickIsReportedToo)
{
  World w;
  w.Listen();
  const QString dir = w.Library(kSongs);
  ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/abba.mp3")));
  ASSERT_TRUE(DoubleClickFile(w.form, QStringLiteral("abba.mp3")));
  w.Run(0);
  EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A <b>abba</b> could not be played."));
}

TEST(LargeDirectory, AHundredThousandFilesAreCountedExactly)
{
  World w;
  w.Listen();
  const QString dir = w.Scratch() + QStringLiteral("/big");
  ASSERT_TRUE(QDir().mkpath(dir));
  for (int i = 0; i < 100000; ++i) {
    // Zeros fill the number up to six digits, so 54321 becomes "song 054321.mp3". The count for
    // .search below relies on this fixed width.
    const QByteArray path = QFile::encodeName(dir) + QStringLiteral("/song %1.mp3").arg(i, 6, 10, QChar(u'0')).toUtf8();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Stops at the first file that cannot be made, since one missing file would falsify the counts
    // further down.
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
  }

  w.Owner(QStringLiteral(".dir ") + dir);
  w.Owner(QStringLiteral(".count"));
  // "9999" stands in 19 of the names 000000 to 099999: 09999x, 0x9999, with 099999 in both.
  w.Owner(QStringLiteral(".search 9999"));
  // The full number fits exactly one name, so the song plays at once and no choice has to be made.
  w.Owner(QStringLiteral(".play song 054321"));
  // The new listing must replace the old one; if it were appended, the next .count would say
  // 200000.
  w.Owner(QStringLiteral(".refresh"));
  w.Owner(QStringLiteral(".count"));
  EXPECT_THAT(w.Replies(),
              ElementsAre(QStringLiteral("mp3 directory \u203A ") + dir.toLower() + u'/', u"total mp3s \u203A 100000",
                          u"19 matches for <b>9999</b>", u"now playing \u203A song 054321 [03:35]",
                          u"mp3 file list refreshed", u"total mp3s \u203A 100000"));
}

// Only real.mp3 can be a song here. The other entries are links that lead to themselves, to each
// other or back to the directory.
TEST(LinkLoops, AreNoSongsAndDoNotHangTheListing)
{
  World w;
  w.Listen();
  const QString dir = w.Scratch() + QStringLiteral("/loops");
  MakeFiles(dir, {QStringLiteral("real.mp3")});
  // The link targets are relative and are resolved from the folder that holds the link, so
  // self.mp3 points at itself.
  ASSERT_TRUE(QFile::link(QStringLiteral("self.mp3"), dir + QStringLiteral("/self.mp3")));
  ASSERT_TRUE(QFile::link(QStringLiteral("pong.mp3"), dir + QStringLiteral("/ping.mp3")));
  ASSERT_TRUE(QFile::link(QStringLiteral("ping.mp3"), dir + QStringLiteral("/pong.mp3")));
  // A listing that went down this link would meet real.mp3 again at each level; the count of 1
  // shows that it does not.
  ASSERT_TRUE(QFile::link(QStringLiteral("."), dir + QStringLiteral("/deeper")));
  const QString onlyLoops = w.Scratch() + QStringLiteral("/only loops");
  QDir().mkpath(onlyLoops);
  // With this link as its sole entry the directory has no song to offer, and .dir is expected to
  // refuse it.
  ASSERT_TRUE(QFile::link(QStringLiteral("self"), onlyLoops + QStringLiteral("/self")));

  w.Owner(QStringLiteral(".dir ") + dir);
  w.Owner(QStringLiteral(".count"));
  w.Owner(QStringLiteral(".play ping"));
  // The letter e also stands in self and deeper, so a single match means that neither link was
  // listed.
  w.Owner(QStringLiteral(".search e"));
  w.Owner(QStringLiteral(".dir ") + onlyLoops);
  // A path that runs through the directory's link to itself names the same directory.
  w.Owner(QStringLiteral(".dir ") + dir + QStringLiteral("/deeper/deeper/deeper"));
  w.Owner(QStringLiteral(".count"));
  // The last .dir reply repeats the path as typed, in lower case, with the links left unresolved.
  EXPECT_THAT(w.Replies(), ElementsAre(QStringLiteral("mp3 directory \u203A ") + dir.toLower() + u'/',
                                       u"total mp3s \u203A 1", u"error \u203A <b>ping</b> was not found.",
                                       u"1 matches for <b>e</b>", u"error \u203A invalid directory",
                                       QStringLiteral("mp3 directory \u203A ") + dir.toLower() +
                                           QStringLiteral("/deeper/deeper/deeper/"),
                                       u"total mp3s \u203A 1"));
}

// Modes that keep the settings from being written. Writing into a file depends on the file's mode,
// while creating or replacing one depends on the folder's, so the two are tried apart and
// together.
struct ReadOnlyStore {
  const char* name;
  // 0555 still lets files inside be opened, but none be created, renamed or removed.
  mode_t folderMode;
  // 0444 leaves the file readable, so the replies can still tell what it holds.
  mode_t fileMode;
};

class SettingsReadOnly : public ::testing::TestWithParam<ReadOnlyStore> {};

TEST_P(SettingsReadOnly, TheSavedDirectoryIsKeptWholeAndTheRepliesTellWhatItHolds)
{
  World w;
  w.Listen();
  const QString music = w.Library(kSongs);
  const QString other = w.Scratch() + QStringLiteral("/Other");
  // Three songs against the two in Music: the later count of 3 proves that the list moved, even
  // though the .dir reply still names Music.
  MakeFiles(other, {QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("three.mp3")});
  // Saves a first choice while the store is still writable, so that there is something to keep.
  w.Owner(QStringLiteral(".dir ") + music);
  const QString ini = w.config.path() + QStringLiteral("/tunzel/tunzel.ini");
  const QByteArray folder = QFile::encodeName(w.config.path() + QStringLiteral("/tunzel"));
  QFile saved(ini);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray before = saved.readAll();
  // The same QFile is opened again further down, which fails on a file that is still open.
  saved.close();

  const FileModesApply modes;
  // This test fails rather than skips when modes do not bind the thread, because the saves would
  // then go through and prove nothing.
  ASSERT_TRUE(modes.Applies());
  ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), GetParam().fileMode), 0);
  ASSERT_EQ(::chmod(folder.constData(), GetParam().folderMode), 0);
  w.ClearLines();
  w.Owner(QStringLiteral(".dir ") + other);
  w.Owner(QStringLiteral(".count"));
  w.Owner(QStringLiteral(".curdir"));
  ::chmod(folder.constData(), 0755);
  ::chmod(QFile::encodeName(ini).constData(), 0644);

  // The list follows the owner's choice; the file and the replies keep the old directory, whole.
  const QString kept = music + u'/';
  EXPECT_THAT(w.Replies(), ElementsAre(QStringLiteral("mp3 directory \u203A ") + kept.toLower(), u"total mp3s \u203A 3",
                                       QStringLiteral("dir \u203A ") + kept));
  EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), kept);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Comparing the bytes also catches a failed save that cut the file short or rewrote it in part.
  EXPECT_EQ(saved.readAll(), before);
  saved.close();

  // Once the store can be written again, the next choice is saved.
  w.ClearLines();
  w.Owner(QStringLiteral(".dir ") + other);
  EXPECT_EQ(w.settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey), other + u'/');
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Looks into the file itself, so the choice is known to have reached the disk and not just the
  // settings object.
  EXPECT_TRUE(saved.readAll().contains(QFile::encodeName(other)));
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsReadOnly,
                         ::testing::Values(ReadOnlyStore{"FileOnly", 0755, 0444},
                                           ReadOnlyStore{"FolderOnly", 0555, 0644},
                                           ReadOnlyStore{"FolderAndFile", 0555, 0444}),
                         [](const ::testing::TestParamInfo<ReadOnlyStore>& store) {
                           return std::string(store.param.name);
                         });

} // namespace

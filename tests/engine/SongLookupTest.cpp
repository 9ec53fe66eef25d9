#include "commands/songs/SongLookup.h"
#include "support/QStringPrinter.h"
#include "support/World.h"
#include "system/files/CaseInsensitivePath.h"
#include "system/files/NativeName.h"
#include "system/win32/CodePage.h"
#include "system/win32/Win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/** The announcement of a song of the fake player's default length, 215.3 s. */
QString Playing(const QString& name)
{
  // 215.3 s is 3 minutes and 35.3 seconds, and the fraction is dropped.
  return QStringLiteral("now playing \u203A ") + name + QStringLiteral(" [03:35]");
}

QStringList Names(std::initializer_list<const char*> names)
{
  QStringList list;
  for (const char* name : names)
    list << QString::fromUtf8(name);
  return list;
}

// Both monitors are checked, so a state in which both scan, or neither does, fails this helper and
// the next one alike.
bool InCommandMode(const World& w) { return w.chat1.Scanning() && !w.chat2.Scanning(); }
bool InSelectionMode(const World& w) { return !w.chat1.Scanning() && w.chat2.Scanning(); }

struct LookupCase {
  const char* files; // names separated by "|"
  const char* line;
  const char* reply;  // after the prefix
  const char* opened; // the file name passed to the player, or "" for none
};

class PlayOneMatch : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PlayOneMatch, PlaysTheOnlyMatchAtOnceOrSaysNothingWasFound)
{
  const LookupCase& c = GetParam();
  World w;
  w.Listen();
  // The returned directory is the prefix of the paths that the player is expected to receive.
  const QString dir = w.Library(QString::fromUtf8(c.files).split(u'|'));
  w.Owner(QString::fromUtf8(c.line));

  EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply)));
  // Both outcomes wait one second before the mode goes on.
  EXPECT_DOUBLE_EQ(w.loop.Now(), 1.0);
  EXPECT_TRUE(InCommandMode(w));
  const QString opened = QString::fromUtf8(c.opened);
  // With nothing found List1 must be empty and holdloop off, so a failed search leaves no entry
  // and no song marked as held.
  if (opened.isEmpty()) {
    EXPECT_THAT(w.player.Opened(), IsEmpty());
    EXPECT_EQ(w.form.List1.ListCount(), 0);
    EXPECT_FALSE(w.form.holdloop);
  } else {
    // The path ends in the lowered name from List1, not in the spelling on disk: "Holiday.mp3" is
    // opened as "holiday.mp3".
    EXPECT_THAT(w.player.Opened(), ElementsAre(dir + u'/' + opened));
    EXPECT_EQ(w.form.List1.ListIndex(), 0);
    EXPECT_TRUE(w.form.holdloop);
  }
}

// Names are compared after lowering and after ".mp3" is taken out. "Mix.MP3 Vol2.mp3" becomes "mix
// vol2", which "x vol" matches, while a search for "mp3" finds nothing in "abba.mp3". In ".PLAY my
// abba" the first lower-case y is the one in "my", so the search text is just "abba".
INSTANTIATE_TEST_SUITE_P(
    Lookups, PlayOneMatch,
    ::testing::Values(
        // The name is lowered as the search text is: a capital matches either way.
        LookupCase{"Holiday.mp3", ".play holiday", "now playing \u203A holiday [03:35]", "holiday.mp3"},
        LookupCase{"Holiday.mp3", ".play Holiday", "now playing \u203A holiday [03:35]", "holiday.mp3"},
        LookupCase{"Holiday.mp3", ".play oliday", "now playing \u203A holiday [03:35]", "holiday.mp3"},
        LookupCase{"Holiday.mp3", ".play HOLIDAY", "now playing \u203A holiday [03:35]", "holiday.mp3"},
        LookupCase{"\xC3\x84rger.mp3", ".play \xC3\xA4rg", "now playing \u203A \xC3\xA4rger [03:35]",
                   "\xC3\xA4rger.mp3"},
        // Letters beyond ASCII lower as Unicode lowers them, before or after the match.
        LookupCase{"Caf\xC3\xA9 Del Mar.mp3", ".play DEL", "now playing \u203A caf\xC3\xA9 del mar [03:35]",
                   "caf\xC3\xA9 del mar.mp3"},
        LookupCase{"ABBA \xC3\x9C"
                   "ber.mp3",
                   ".play abba \xC3\xBC",
                   "now playing \u203A abba \xC3\xBC"
                   "ber [03:35]",
                   "abba \xC3\xBC"
                   "ber.mp3"},
        LookupCase{"Mix.MP3 Vol2.mp3", ".play x vol", "now playing \u203A mix vol2 [03:35]", "mix.mp3 vol2.mp3"},
        LookupCase{"Song.MP3", ".play ong", "now playing \u203A song [03:35]", "song.mp3"},
        // ".mp3" is removed wherever it stands, so it is not part of the searched name.
        LookupCase{"a.mp3 mix.mp3|other.mp3", ".play a mix", "now playing \u203A a mix [03:35]", "a.mp3 mix.mp3"},
        LookupCase{"abba.mp3", ".play mp3", "error \u203A <b>mp3</b> was not found.", ""},
        // The empty search finds every name but one that is only ".mp3".
        LookupCase{".mp3|x.mp3", ".play", "now playing \u203A x [03:35]", "x.mp3"},
        LookupCase{"abba.mp3", ".PLAY my abba", "now playing \u203A abba [03:35]", "abba.mp3"},
        LookupCase{"abba.mp3", ".play ABBA", "now playing \u203A abba [03:35]", "abba.mp3"},
        LookupCase{"abba.mp3", ".play <i>x", "error \u203A <b><i>x</b> was not found.", ""},
        // A name is text in the room: its markup is shown, never obeyed.
        LookupCase{"Tom & Jerry <b>live.mp3", ".play jerry", "now playing \u203A tom &amp; jerry &lt;b&gt;live [03:35]",
                   "tom & jerry <b>live.mp3"}));

// Names as the disk holds them: bytes that are no UTF-8 (as old Windows collections have them) and
// names written decomposed (as a Mac writes them). Each is listed, found, shown and opened by its
// bytes, in the Western code page (where the room shows "?" for what it cannot hold) and in UTF-8.
struct DiskNameCase {
  int codePage;
  const char* disk;  // the name's bytes on disk
  const char* line;  // what the owner types, in UTF-8
  const char* reply; // after the prefix, in UTF-8
};

void PrintTo(const DiskNameCase& c, std::ostream* os) { *os << c.codePage << ' ' << c.line; }

class NamesOnDisk : public ::testing::TestWithParam<DiskNameCase> {
protected:
  void SetUp() override { win32::SetAnsiCodePage(GetParam().codePage); }
  void TearDown() override { win32::SetAnsiCodePage(win32::kWesternCodePage); }
};

TEST_P(NamesOnDisk, AreFoundShownAndOpenedByTheirBytes)
{
  const DiskNameCase& c = GetParam();
  World w;
  w.Listen();
  const QString dir = w.Scratch() + QStringLiteral("/names");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QByteArray file = QFile::encodeName(dir) + '/' + c.disk;
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << file.toStdString();
  ::close(fd);
  w.form.File1.SetPath(dir);
  ASSERT_EQ(w.form.File1.ListCount(), 1);

  w.Owner(QString::fromUtf8(c.line));
  EXPECT_THAT(w.Replies(), ElementsAre(QString::fromUtf8(c.reply)));
  ASSERT_EQ(w.player.Opened().size(), 1);
  // The path the player was given names the file on disk, byte for byte but for letter case.
  EXPECT_EQ(platform::NativeFileName(platform::ResolveCaseInsensitive(w.player.Opened().first())), file);
  EXPECT_EQ(w.player.PlayState(), MediaPlayer::kPlaying);
}

constexpr int kWestern = win32::kWesternCodePage;
constexpr int kUtf8 = win32::kUtf8CodePage;

INSTANTIATE_TEST_SUITE_P(
    Names, NamesOnDisk,
    ::testing::Values(
        DiskNameCase{kWestern, "caf\xE9 latin1.mp3", ".play caf", "now playing \u203A caf? latin1 [03:35]"},
        DiskNameCase{kUtf8, "caf\xE9 latin1.mp3", ".play caf", "now playing \u203A caf\uFFFD latin1 [03:35]"},
        DiskNameCase{kUtf8, "CAF\xC9 LATIN1.mp3", ".play latin", "now playing \u203A caf\uFFFD latin1 [03:35]"},
        DiskNameCase{kUtf8, "caf\xE9 latin1.mp3", ".play caf\xEF\xBF\xBD",
                     "now playing \u203A caf\uFFFD latin1 [03:35]"},
        // A byte that only looks like the start of a character, and a name of such bytes only.
        DiskNameCase{kUtf8, "bad \xC3(.mp3", ".play bad", "now playing \u203A bad \uFFFD( [03:35]"},
        DiskNameCase{kUtf8, "\xFF\xFE.mp3", ".play \xEF\xBF\xBD\xEF\xBF\xBD",
                     "now playing \u203A \uFFFD\uFFFD [03:35]"},
        // Decomposed on disk, typed composed (and the other way round), in either case; shown as on disk.
        DiskNameCase{kWestern, "u\xCC\x88mlaut nfd.mp3", ".play \xC3\xBCmlaut",
                     "now playing \u203A u?mlaut nfd [03:35]"},
        DiskNameCase{kUtf8, "u\xCC\x88mlaut nfd.mp3", ".play \xC3\xBCmlaut",
                     "now playing \u203A u\u0308mlaut nfd [03:35]"},
        DiskNameCase{kUtf8, "U\xCC\x88mlaut NFD.mp3", ".play \xC3\x9Cmlaut",
                     "now playing \u203A u\u0308mlaut nfd [03:35]"},
        DiskNameCase{kUtf8, "\xC3\xBCmlaut nfc.mp3", ".play u\xCC\x88mlaut",
                     "now playing \u203A \u00FCmlaut nfc [03:35]"}));

class Selection : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Keep(w.client.SubscribeTranscript([this](const QString& text) { transcriptWrites << text; }));
    w.Keep(w.client.SubscribeLines([this](const QString&, const QString&) { lineTimes.push_back(w.loop.Now()); }));
    dir = w.Library(Names({"Song Two.mp3", "song one.mp3", "Song Three.MP3", "other.mp3"}));
  }
  World w;
  QString dir;
  QStringList transcriptWrites;
  std::vector<double> lineTimes;
};

TEST_F(Selection, SeveralMatchesAreListedForTheOwnerAndAskedFor)
{
  // "ong" is in three of the four names, and "other" is the one left out.
  w.Owner(QStringLiteral(".play ong"));

  // Cleared, then the numbered listing in List1's order, each number and a carriage return.
  EXPECT_THAT(transcriptWrites, ElementsAre(u"", u"1. song one\r2. song three\r3. song two\r"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"3 mp3s found.", u"type '.play' and 1-3 or '.cancel'"));
  ASSERT_EQ(lineTimes.size(), 3u); // the owner's line, the count, the prompt a second later
  EXPECT_DOUBLE_EQ(lineTimes[2] - lineTimes[1], 1.0);
  EXPECT_TRUE(InSelectionMode(w));
  EXPECT_THAT(w.player.Opened(), IsEmpty());
  // No entry is selected until the owner chooses; -1 is the index for none.
  EXPECT_EQ(w.form.List1.ListIndex(), -1);
}

TEST_F(Selection, TheEmptySearchListsEveryFile)
{
  // Without an argument the search text is empty, and every name contains it, so "other" joins the
  // listing.
  w.Owner(QStringLiteral(".play"));
  EXPECT_THAT(transcriptWrites, ElementsAre(u"", u"1. other\r2. song one\r3. song three\r4. song two\r"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"4 mp3s found.", u"type '.play' and 1-4 or '.cancel'"));
}

TEST_F(Selection, WithTheRoomNotOnTopNothingIsWrittenButTheOwnerCanStillChoose)
{
  using namespace win32;
  const HWND mdi = FindWindowExA(w.client.Frame(), 0, "MDIClient", nullptr);
  const HWND welcome = FindWindowExA(mdi, 0, "AOL Child", "Welcome, Owner!");
  ASSERT_NE(welcome, 0u);
  // The room stays open but is no longer the top window, which is the condition for leaving the
  // transcript alone.
  w.desktop.BringToTop(welcome);
  const QString before = w.client.TranscriptText();

  w.Owner(QStringLiteral(".play ong"));
  EXPECT_THAT(transcriptWrites, IsEmpty());
  EXPECT_TRUE(InSelectionMode(w));
  w.Owner(QStringLiteral(".play 1"));
  EXPECT_EQ(w.Replies().last(), Playing(QStringLiteral("song one")));
  // The old text is still at the start, so the transcript was neither cleared nor replaced; the
  // new chat lines only follow it.
  EXPECT_TRUE(w.client.TranscriptText().startsWith(before));
}

struct ChoiceCase {
  const char* line;
  // Zero-based, while the owner's numbers start at 1: ".play 2" is entry 1.
  std::optional<int> entry; // the List1 index played; none for an invalid number
};

class SelectionChoice : public Selection, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SelectionChoice, AValidNumberPlaysThatEntryAnythingElseAsksAgain)
{
  const ChoiceCase& c = GetParam();
  w.Owner(QStringLiteral(".play ong"));
  // Drops the lines and times of the search, so that the checks below see only what the choice
  // itself produced.
  w.ClearLines();
  lineTimes.clear();
  w.Owner(QString::fromUtf8(c.line));

  if (c.entry) {
    // Read from List1 after the choice, which leaves the listing in place; chopped(4) takes off
    // ".mp3" for the announcement.
    const QString entry = w.form.List1.List(*c.entry);
    EXPECT_THAT(w.Replies(), ElementsAre(Playing(entry.chopped(4))));
    EXPECT_THAT(w.player.Opened(), ElementsAre(dir + u'/' + entry));
    EXPECT_EQ(w.form.List1.ListIndex(), *c.entry);
    EXPECT_TRUE(w.form.holdloop);
    EXPECT_TRUE(InCommandMode(w));
  } else {
    EXPECT_THAT(w.Replies(), ElementsAre(u"error \u203A invalid number", u"type '.play' and 1-3 or '.cancel'"));
    // The owner's line, the error and the prompt; the wait of one second lies between the last
    // two.
    ASSERT_EQ(lineTimes.size(), 3u);
    EXPECT_DOUBLE_EQ(lineTimes[2] - lineTimes[1], 1.0);
    EXPECT_THAT(w.player.Opened(), IsEmpty());
    EXPECT_TRUE(InSelectionMode(w));
  }
}

// The results fit a number that is lowered by one first and then rounded, with halves going to the
// even neighbour. 1.5 gives 0.5 and entry 0, 2.5 gives 1.5 and entry 2, and 0.5 gives -0.5 and
// entry 0. 3.51 gives 2.51, which rounds to 3 and is past the last entry. ".PLAY 2" is recognised
// as a choice, but without a lower-case y its argument is "PLAY 2", which is no number.
INSTANTIATE_TEST_SUITE_P(
    Choices, SelectionChoice,
    ::testing::Values(ChoiceCase{".play 2", 1}, ChoiceCase{".play 3", 2}, ChoiceCase{".play 1.5", 0},
                      ChoiceCase{".play 2.5", 2}, ChoiceCase{".play  1 ", 0}, ChoiceCase{".play +3", 2},
                      ChoiceCase{".play 0", {}}, ChoiceCase{".play 4", {}}, ChoiceCase{".play -1", {}},
                      ChoiceCase{".play two", {}}, ChoiceCase{".play", {}}, ChoiceCase{".PLAY 2", {}},
                      ChoiceCase{".play 0.5", 0}, ChoiceCase{".play 3.51", {}}, ChoiceCase{".play 1,5", {}}));

TEST_F(Selection, OtherLinesAndOtherMembersAreIgnoredUntilTheOwnerAnswers)
{
  w.Owner(QStringLiteral(".play ong"));
  w.ClearLines();
  // A bare number is not a choice; it needs the ".play" in front. A command such as ".stop" is not
  // obeyed in this mode either.
  w.Owner(QStringLiteral("2"));
  w.Owner(QStringLiteral(".stop"));
  w.Owner(QStringLiteral(".cancel now"));
  w.Member(QStringLiteral("Alice"), QStringLiteral(".play 1"));
  w.Member(QStringLiteral("Alice"), QStringLiteral(".cancel"));
  EXPECT_THAT(w.Replies(), IsEmpty());
  EXPECT_TRUE(InSelectionMode(w));
}

TEST_F(Selection, CancelInAnyCaseEndsSelectionMode)
{
  // Both rounds use the same world, so the second also shows that a new search works after a
  // cancel.
  for (const char* cancel : {".cancel", ".CANCEL"}) {
    w.ClearLines();
    w.Owner(QStringLiteral(".play ong"));
    w.Owner(QString::fromUtf8(cancel));
    // ".stop" is ignored in selection mode, so its reply proves that commands are obeyed again.
    w.Owner(QStringLiteral(".stop"));
    EXPECT_THAT(w.Replies(), ElementsAre(u"3 mp3s found.", u"type '.play' and 1-3 or '.cancel'",
                                         u"multiple strings cancelled", u"player stopped"))
        << cancel;
    EXPECT_TRUE(InCommandMode(w));
  }
  EXPECT_THAT(w.player.Opened(), IsEmpty());
}

TEST_F(Selection, CancelInCommandModeDoesNothing)
{
  w.Owner(QStringLiteral(".cancel"));
  EXPECT_THAT(w.Replies(), IsEmpty());
  EXPECT_TRUE(InCommandMode(w));
}

TEST_F(Selection, ADoubleClickPlaysTheFileAndLeavesSelectionModeOn)
{
  w.Owner(QStringLiteral(".play ong"));
  w.ClearLines();
  // The file is found whatever the case of the name, but it is announced and opened in its own
  // spelling, unlike a song from List1, whose name is lowered.
  ASSERT_TRUE(DoubleClickFile(w.form, QStringLiteral("song two.MP3")));

  EXPECT_THAT(w.Replies(), ElementsAre(Playing(QStringLiteral("Song Two"))));
  EXPECT_THAT(w.player.Opened(), ElementsAre(dir + QStringLiteral("/Song Two.mp3")));
  EXPECT_EQ(w.form.File1.FileName(), u"Song Two.mp3");
  EXPECT_TRUE(w.form.holdloop);
  EXPECT_TRUE(InSelectionMode(w));
  // The double click goes through File1 and leaves List1 and its selection as the search made
  // them, so the numbers already shown stay valid.
  EXPECT_EQ(w.form.List1.ListCount(), 3);
  EXPECT_EQ(w.form.List1.ListIndex(), -1);
  // The choice still refers to the listing.
  w.Owner(QStringLiteral(".play 1"));
  EXPECT_EQ(w.Replies().last(), Playing(QStringLiteral("song one")));
}

TEST_F(Selection, ADoubleClickNeedsAFileOfTheList)
{
  EXPECT_FALSE(DoubleClickFile(w.form, QStringLiteral("missing.mp3")));
  // Part of a name is not enough here, although ".play" would accept it as a search.
  EXPECT_FALSE(DoubleClickFile(w.form, QStringLiteral("Song")));
  EXPECT_THAT(w.Replies(), IsEmpty());
  EXPECT_THAT(w.player.Opened(), IsEmpty());
}

TEST_F(Selection, ASecondPlayDuringTheWaitRefillsTheListTheChoiceIsCheckedAgainst)
{
  // Typed half a second into the wait of ".play ong", while commands are still obeyed, so it
  // counts as a search and not as a choice. It refills List1 with four names and waits to 1.5 s.
  // Only then does the outer block go on and print its own prompt, still with the 3 it found.
  w.OwnerAt(0.5, QStringLiteral(".play o"));
  w.Owner(QStringLiteral(".play ong"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"3 mp3s found.", u"4 mp3s found.", u"type '.play' and 1-4 or '.cancel'",
                                       u"type '.play' and 1-3 or '.cancel'"));
  EXPECT_TRUE(InSelectionMode(w));
  ASSERT_EQ(w.form.List1.ListCount(), 4);
  // 4 is outside the last prompt shown but inside List1, and List1 decides.
  w.Owner(QStringLiteral(".play 4"));
  EXPECT_EQ(w.Replies().last(), Playing(QStringLiteral("song two")));
  EXPECT_TRUE(InCommandMode(w));
}

TEST_F(Selection, AChoiceDuringTheWaitOfAnotherIsHandledInsideIt)
{
  w.Owner(QStringLiteral(".play ong"));
  w.ClearLines();
  // The inner choice starts at 0.5 s and ends at 1.5 s, counted from the outer one, so the outer
  // wait, due at 1 s, returns only after it.
  w.OwnerAt(w.loop.Now() + 0.5, QStringLiteral(".play 3"));
  w.Owner(QStringLiteral(".play 1"));
  // The second choice is announced first; the first then reads the length of what plays now.
  EXPECT_THAT(w.Replies(), ElementsAre(Playing(QStringLiteral("song two")), Playing(QStringLiteral("song one"))));
  // The song chosen last is the one left playing, though the other is announced last. OpenFile()
  // gives the spelling on disk, not the lowered name from List1.
  EXPECT_EQ(w.player.OpenFile(), dir + QStringLiteral("/Song Two.mp3"));
  EXPECT_TRUE(InCommandMode(w));
}

// A song that cannot be played is not announced as playing, whichever way it was started.
struct StartCase {
  // Holds the song name as the error must show it; it also tells the lowered spelling of a ".play"
  // from the original one of a double click.
  const char* how;
  std::function<void(World&)> start;
  // True only for the double click, which does not end selection mode.
  bool selectionModeAfter;
};

class UnplayableSong : public ::testing::TestWithParam<StartCase> {};

TEST_P(UnplayableSong, IsReportedAfterTheWaitAndNotHeld)
{
  World w;
  w.Listen();
  // The second file makes "roken" match twice, so that a listing comes up, while "one" still finds
  // a single song.
  w.Library(Names({"Broken one.mp3", "broken two.mp3"}));
  // One mark has to serve both spellings, since ".play" passes the lowered name and the double
  // click passes "Broken one.mp3".
  w.player.MarkBroken(QStringLiteral("broken one.mp3"));
  GetParam().start(w);

  const QString name = QString::fromUtf8(GetParam().how);
  // Only the last reply is compared, because the starts that go through a listing have its count
  // and prompt before it.
  EXPECT_EQ(w.Replies().last(), QStringLiteral("error \u203A <b>%1</b> could not be played.").arg(name));
  EXPECT_EQ(w.player.PlayState(), 0);
  EXPECT_FALSE(w.form.holdloop);
  EXPECT_EQ(w.chat2.Scanning(), GetParam().selectionModeAfter);
}

INSTANTIATE_TEST_SUITE_P(Starts, UnplayableSong,
                         ::testing::Values(StartCase{"broken one",
                                                     [](World& w) { w.Owner(QStringLiteral(".play one")); }, false},
                                           StartCase{"broken one",
                                                     [](World& w) {
                                                       w.Owner(QStringLiteral(".play roken"));
                                                       w.Owner(QStringLiteral(".play 1"));
                                                     },
                                                     false},
                                           StartCase{"Broken one",
                                                     [](World& w) {
                                                       w.Owner(QStringLiteral(".play roken"));
                                                       DoubleClickFile(w.form, QStringLiteral("Broken one.mp3"));
                                                     },
                                                     true}));

} // namespace

namespace {

TEST_F(Selection, ThePromptAskedAgainKeepsTheCountOfTheListingItAnswers)
{
  // A search during the wait before the prompt leaves one entry in List1.
  w.OwnerAt(0.5, QStringLiteral(".search other"));
  // The search typed at 0.5 s replaces the three entries with one, yet the prompt at 1 s and the
  // one after the invalid 9 both say 1-3: the count is kept from the listing and not read from
  // List1 again.
  w.Owner(QStringLiteral(".play ong"));
  w.Owner(QStringLiteral(".play 9"));
  EXPECT_THAT(w.Replies(),
              ElementsAre(u"3 mp3s found.", u"1 matches for <b>other</b>", u"type '.play' and 1-3 or '.cancel'",
                          u"error \u203A invalid number", u"type '.play' and 1-3 or '.cancel'"));
  // The choice is still checked against List1 as it stands.
  w.Owner(QStringLiteral(".play 2"));
  // 2 lies within the 1-3 of the prompt, but List1 has one entry, so the choice is refused and the
  // prompt comes again.
  EXPECT_EQ(w.Replies().last(), u"type '.play' and 1-3 or '.cancel'");
  w.Owner(QStringLiteral(".play 1"));
  EXPECT_EQ(w.Replies().last(), Playing(QStringLiteral("other")));
  EXPECT_TRUE(InCommandMode(w));
}

TEST(OddNames, ANameWithALineBreakIsOneReplyLineAndOneLineOfTheListing)
{
  World w;
  w.Listen();
  QStringList listings;
  w.Keep(w.client.SubscribeTranscript([&listings](const QString& text) { listings << text; }));
  w.Library({QStringLiteral("two\r\nlines.mp3"), QStringLiteral("two more.mp3")});
  w.Owner(QStringLiteral(".play two"));
  ASSERT_EQ(listings.size(), 2);
  // One file, one line: the carriage returns of the listing end entries only. The listing too
  // crosses the code page, which carries U+FFFD as "?".
  EXPECT_EQ(listings.last(), u"1. two??lines\r2. two more\r");
  EXPECT_EQ(listings.last().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts).size(), 2);

  w.ClearLines();
  w.Owner(QStringLiteral(".play 1"));
  // The room shows the owner's choice and one reply; U+FFFD reaches it as "?" under 1252.
  ASSERT_EQ(w.Lines().size(), 2u);
  EXPECT_EQ(w.Lines().back().text,
            QStringLiteral("<font color=\"#106090\">-\u203A now playing \u203A two??lines [03:35]"));
}

} // namespace

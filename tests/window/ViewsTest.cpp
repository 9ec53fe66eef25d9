/*
 * Drives the panel's window through typed commands and button clicks and checks two results: the
 * lines the room gets and the state of the form. The base fixture copies the form at each
 * announced change, and the tests compare that copy, or the form itself, with a few expected
 * looks. A derived fixture also records the virtual time of each room line, for the advert, whose
 * lines come one second apart and let other commands in between.
 */
#include "commands/window/Views.h"
#include "support/QStringPrinter.h"
#include "support/World.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QString kViewingCommands = QStringLiteral("viewing commands");
const QString kViewingFiles = QStringLiteral("viewing mp3 files");
const QString kHidden = QStringLiteral("main window hidden");
const QString kFilesTitle = QStringLiteral("tunzel by morvo: viewing mp3s");
const QString kCommandsTitle = QStringLiteral("tunzel by morvo: viewing c-coms");

/** What the panel shows: shown or hidden, the title, and where the two lists stand. */
struct Look {
  bool visible;
  QString title;
  int File1Top;
  int lstcomsTop;
  bool operator==(const Look&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Look;
// without it a failed comparison would print raw bytes.
void PrintTo(const Look& look, std::ostream* os)
{
  *os << (look.visible ? "shown" : "hidden") << ", \"" << look.title.toStdString() << "\", File1 at " << look.File1Top
      << ", lstcoms at " << look.lstcomsTop;
}

// The list in view stands at 430 and the other at 5000. Until the first switch of view lstcoms is
// still at its starting 2040, so the files at the start differ from the files chosen later.
const Look kHiddenFiles{false, kFilesTitle, 430, 2040};
const Look kShownFilesAtStart{true, kFilesTitle, 430, 2040};
const Look kShownFiles{true, kFilesTitle, 430, 5000};
const Look kShownCommands{true, kCommandsTitle, 5000, 430};
const Look kHiddenCommands{false, kCommandsTitle, 5000, 430};

class Views : public ::testing::Test {
protected:
  void SetUp() override
  {
    world.Listen();
    // The panel redraws on every change; what it draws is what the form holds at that moment.
    world.Keep(world.form.SubscribeChanges([this] { drawn = Now(); }));
  }

  // Reads the form directly, so it also serves where no change is expected; drawn would then still
  // be the empty Look.
  Look Now() const
  {
    const Form1& f = world.form;
    return {f.visible, f.Label1.caption, f.File1Top, f.lstcomsTop};
  }

  World world;
  Look drawn{};
};

TEST_F(Views, ComsShowsAHiddenWindowWithTheCommands)
{
  world.Owner(QStringLiteral(".hide"));
  EXPECT_EQ(drawn, kHiddenFiles);
  world.Owner(QStringLiteral(".coms"));
  EXPECT_THAT(world.Replies(), ElementsAre(kHidden, kViewingCommands));
  EXPECT_EQ(Now(), kShownCommands);
  EXPECT_EQ(drawn, kShownCommands);
}

TEST_F(Views, FilesShowsAHiddenWindowWithTheFiles)
{
  world.Owner(QStringLiteral(".coms"));
  world.Owner(QStringLiteral(".hide"));
  EXPECT_EQ(drawn, kHiddenCommands) << "hiding keeps the view";
  world.Owner(QStringLiteral(".files"));
  EXPECT_THAT(world.Replies(), ElementsAre(kViewingCommands, kHidden, kViewingFiles));
  EXPECT_EQ(drawn, kShownFiles);
}

TEST_F(Views, RepeatingACommandRepeatsOnlyItsLine)
{
  const std::pair<const char*, Look> cases[] = {
      {".files", kShownFiles}, {".coms", kShownCommands}, {".hide", kHiddenFiles}};
  for (const auto& [command, look] : cases) {
    // Each case needs a new world: after .coms the lists would have moved, and .hide would give
    // kHiddenCommands, not kHiddenFiles.
    World fresh;
    fresh.Listen();
    fresh.Owner(QString::fromUtf8(command));
    fresh.Owner(QString::fromUtf8(command));
    // With no reply at all, value(0) gives an empty string and the next check fails on the number
    // of lines, not on a bad index.
    const QString reply = fresh.Replies().value(0);
    EXPECT_THAT(fresh.Replies(), ElementsAre(reply, reply)) << command;
    const Form1& f = fresh.form;
    EXPECT_EQ((Look{f.visible, f.Label1.caption, f.File1Top, f.lstcomsTop}), look) << command;
  }
}

TEST_F(Views, TheWordIsTakenInAnyCaseButOnlyAlone)
{
  world.Owner(QStringLiteral(".COMS"));
  EXPECT_EQ(drawn, kShownCommands);
  world.Owner(QStringLiteral(".Hide"));
  EXPECT_EQ(drawn, kHiddenCommands);
  world.Owner(QStringLiteral(".FILES"));
  EXPECT_EQ(drawn, kShownFiles);
  EXPECT_THAT(world.Replies(), ElementsAre(kViewingCommands, kHidden, kViewingFiles));

  world.ClearLines();
  for (const char* line :
       {".coms please", " .coms", ".coms ", ".com", ".files now", ".hide!", ".advert 2", " .advert", ".hid"})
    world.Owner(QString::fromUtf8(line));
  EXPECT_THAT(world.Replies(), IsEmpty());
  EXPECT_EQ(Now(), kShownFiles);
}

TEST_F(Views, OtherMembersCannotMoveTheWindow)
{
  for (const char* line : {".hide", ".coms", ".advert"})
    world.Member(QStringLiteral("Alice"), QString::fromUtf8(line), 5.0);
  EXPECT_THAT(world.Replies(), IsEmpty());
  EXPECT_EQ(Now(), kShownFilesAtStart);
}

TEST_F(Views, TheButtonsSwitchAndAnnounceTheView)
{
  Label2_Click(world.form); // "&files" while the files are shown still says so
  EXPECT_EQ(drawn, kShownFiles);
  Label3_Click(world.form);
  EXPECT_EQ(drawn, kShownCommands);
  Label2_Click(world.form);
  EXPECT_EQ(drawn, kShownFiles);
  Label4_Click(world.form);
  // No constant fits here: the clicks have already moved lstcoms from 2040 to 5000, and hiding
  // leaves it there.
  EXPECT_EQ(drawn, (Look{false, kFilesTitle, 430, 5000}));
  EXPECT_THAT(world.Replies(), ElementsAre(kViewingFiles, kViewingCommands, kViewingFiles, kHidden));
}

TEST_F(Views, AHiddenWindowTakesNoClicks)
{
  world.Owner(QStringLiteral(".hide"));
  world.ClearLines();
  Label2_Click(world.form);
  Label3_Click(world.form);
  Label4_Click(world.form);
  EXPECT_THAT(world.Replies(), IsEmpty());
  EXPECT_EQ(Now(), kHiddenFiles);
}

TEST_F(Views, TheButtonsWorkInEveryMode)
{
  // The open yes-or-no question must not block the button; its prompt stays the first reply.
  world.Owner(QStringLiteral(".exit"));
  Label3_Click(world.form);
  EXPECT_EQ(Now(), kShownCommands);
  EXPECT_THAT(world.Replies(), ElementsAre(u"type .yes or .no", kViewingCommands));
}

/** Every room line with the virtual time at which it was shown. */
class Advert : public Views {
protected:
  void SetUp() override
  {
    // This override replaces the base one, so without the call the change subscription would be
    // missing and drawn would stay empty.
    Views::SetUp();
    world.Keep(
        world.client.SubscribeLines([this](const QString&, const QString&) { shownAt.push_back(world.loop.Now()); }));
  }
  // Includes the owner's own lines, so it can be longer than Replies(): a lone .advert gives four
  // times but three replies.
  std::vector<double> shownAt;
};

const QString kAdvertLink =
    QStringLiteral("< a href=\"https://example.org/tunzel\"><font color=\"#186090\">https://example.org/tunzel</a>");

TEST_F(Advert, AnEmptyLibraryIsAdvertisedWithZeroLinesOneSecondApart)
{
  world.Owner(QStringLiteral(".advert"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"tunzel by morvo", u"total directory mp3s \u203A 0", kAdvertLink));
  // The owner's own line, then the three.
  EXPECT_THAT(shownAt, ElementsAre(0.0, 0.0, 1.0, 2.0));
}

TEST_F(Advert, TheCountIsReadAfterTheFirstWait)
{
  const QString music = world.Scratch() + QStringLiteral("/music");
  QDir().mkpath(music);
  for (const char* name : {"a.mp3", "b.mp3"})
    QFile(music + u'/' + QString::fromUtf8(name)).open(QIODevice::WriteOnly);

  // Queued before .advert, because that call returns after its last line is out. At 0.5 the folder
  // is set between the first line at 0 and the count at 1, so the count is 2; read at the start it
  // would be 0.
  world.OwnerAt(0.5, QStringLiteral(".dir ") + music);
  world.Owner(QStringLiteral(".advert"));
  const QString listed = QStringLiteral("mp3 directory \u203A ") + music.toLower() + u'/';
  EXPECT_THAT(world.Replies(), ElementsAre(u"tunzel by morvo", listed, u"total directory mp3s \u203A 2", kAdvertLink));
}

TEST_F(Advert, CommandsTypedDuringTheWaitsAreHandledInsideThem)
{
  // The advert's lines come at 0, 1 and 2, so 0.5 falls in the first wait and 1.5 in the second,
  // and each reply lands between two of them.
  world.OwnerAt(0.5, QStringLiteral(".hide"));
  world.OwnerAt(1.5, QStringLiteral(".coms"));
  world.Owner(QStringLiteral(".advert"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"tunzel by morvo", kHidden, u"total directory mp3s \u203A 0",
                                           kViewingCommands, kAdvertLink));
  EXPECT_EQ(drawn, kShownCommands);
}

} // namespace

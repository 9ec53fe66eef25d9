/*
 * Checks the question that stands between ".exit" and the end of the program. The command asks and
 * switches the owner's lines from commands to answers; ".no" switches back, and ".yes" says
 * goodbye in the room and unloads. The tests follow this through two signs, the replies in the
 * room and the world's count of unloads. Where the mode itself matters they send ".count", which
 * is answered in command mode and ignored while the question is open.
 */
#include "ListeningOnTwoSongs.h"
#include "support/QStringPrinter.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QString kQuestion = QStringLiteral("type .yes or .no");
const QString kAborted = QStringLiteral("exit aborted");
const QString kCount = QStringLiteral("total mp3s \u203A 2");
// Compared character for character, with the odd markup and the time included, so it holds as long
// as the world's clock reads ten in the morning.
const QString kUnloadLine = QStringLiteral(
    "< a href=\"https://example.org/tunzel\"><font color=\"#186090\"></u>tunzel by morvo \u00B7 unload [10:00 am]</a>");

class ExitConfirmation : public ListeningOnTwoSongs {};

TEST_F(ExitConfirmation, CommandsWaitUntilTheOwnerSaysNo)
{
  world.Owner(QStringLiteral(".exit"));
  // Dropped and not queued: the one count in the replies belongs to the line sent after ".no".
  world.Owner(QStringLiteral(".count"));
  world.Owner(QStringLiteral(".no"));
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion, kAborted, kCount));
  EXPECT_EQ(world.unloads, 0);
}

TEST_F(ExitConfirmation, YesInAnyCaseEndsTheProgramWithTheUnloadLine)
{
  for (const char* yes : {".yes", ".YES", ".Yes"}) {
    // An accepted answer ends the run, so each spelling needs a world of its own.
    World fresh;
    fresh.Listen();
    fresh.Owner(QStringLiteral(".exit"));
    fresh.Owner(QString::fromUtf8(yes));
    EXPECT_THAT(fresh.Replies(), ElementsAre(kQuestion, kUnloadLine)) << yes;
    EXPECT_EQ(fresh.unloads, 1) << yes;
  }
}

TEST_F(ExitConfirmation, OnlyTheExactAnswerCounts)
{
  world.Owner(QStringLiteral(".exit"));
  // The second ".exit" in the list is ignored like the rest, so the question is not asked twice.
  for (const char* line : {".yes please", " .yes", ".yes ", ".y", "yes", ".no thanks", " .no", ".NO!", ".exit"})
    world.Owner(QString::fromUtf8(line));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion));
  EXPECT_EQ(world.unloads, 0);

  // The mode is still on: the owner's plain answer is taken.
  world.Owner(QStringLiteral(".NO"));
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion, kAborted, kCount));
}

TEST_F(ExitConfirmation, OtherMembersCannotAnswer)
{
  world.Owner(QStringLiteral(".exit"));
  for (const char* speaker : {"Alice", "owner", "Owner "}) {
    world.Member(QString::fromUtf8(speaker), QStringLiteral(".yes"));
    world.Member(QString::fromUtf8(speaker), QStringLiteral(".no"));
  }
  EXPECT_EQ(world.unloads, 0);
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion));

  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion)) << "still waiting for the owner's answer";
}

TEST_F(ExitConfirmation, AnswersMeanNothingInCommandMode)
{
  world.Owner(QStringLiteral(".yes"));
  world.Owner(QStringLiteral(".no"));
  EXPECT_THAT(world.Replies(), IsEmpty());
  EXPECT_EQ(world.unloads, 0);

  // After an aborted exit the answers are plain lines again.
  world.Owner(QStringLiteral(".exit"));
  world.Owner(QStringLiteral(".no"));
  // The abort must close the question completely, or this late ".yes" would still unload.
  world.Owner(QStringLiteral(".yes"));
  world.Owner(QStringLiteral(".no"));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion, kAborted));
  EXPECT_EQ(world.unloads, 0);
}

TEST_F(ExitConfirmation, AnAnswerTypedBeforeTheQuestionIsNotTaken)
{
  // ".no" typed at the same moment as ".exit", so it is shown before the question is asked.
  world.client.TypeLine(QStringLiteral(".exit"));
  world.client.TypeLine(QStringLiteral(".no"));
  world.Run(1.0);
  // No reply to this probe means that the early ".no" was not saved up as an answer and the
  // question is still open.
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion));
}

TEST_F(ExitConfirmation, NobodySignedOnCannotAnswer)
{
  world.Owner(QStringLiteral(".exit"));
  // The question stays open, but with nobody signed on there is no name a speaker could match, so
  // even the owner's own answers are ignored.
  world.client.CloseWelcome();
  world.Owner(QStringLiteral(".yes"));
  world.Owner(QStringLiteral(".no"));
  EXPECT_EQ(world.unloads, 0);
  EXPECT_THAT(world.Replies(), ElementsAre(kQuestion));
}

} // namespace

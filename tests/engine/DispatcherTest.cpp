/*
 * Checks whose lines are obeyed as commands, and in what order. Each test puts lines into the chat
 * room of a simulated world, as the owner or as another member, and compares the replies collected
 * there. The fixture lists two songs, so ".count" serves as a probe: its reply shows both that a
 * line was obeyed and which directory was listed. Replies add up over a test, so an expectation
 * covers everything said since its start.
 */
#include "ListeningOnTwoSongs.h"
#include "support/World.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Dispatcher : public ListeningOnTwoSongs {};

TEST_F(Dispatcher, ObeysTheOwnerWhateverTheCaseOfTheWord)
{
  world.Owner(QStringLiteral(".count"));
  world.Owner(QStringLiteral(".COUNT"));
  world.Owner(QStringLiteral(".Count"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"total mp3s \u203A 2", u"total mp3s \u203A 2", u"total mp3s \u203A 2"));
}

TEST_F(Dispatcher, IgnoresLinesThatAreNotExactlyTheWord)
{
  // The last three are answers that other modes wait for; in command mode they get no reply.
  for (const char* line : {".count ", " .count", ".count now", ".coun", "count", ".cancel", ".yes", ".no"})
    world.Owner(QString::fromUtf8(line));
  EXPECT_THAT(world.Replies(), IsEmpty());
}

TEST_F(Dispatcher, IgnoresEveryoneButTheSignedOnUser)
{
  // The name must be equal in letter case and blanks, so a member cannot pass for the owner with a
  // similar one.
  const char* speakers[] = {"Alice", "owner", "OWNER", "Owner ", " Owner"};
  for (const char* speaker : speakers)
    world.Member(QString::fromUtf8(speaker), QStringLiteral(".count"));
  // Text that looks like another line of the owner's is still the member's own line.
  world.Member(QStringLiteral("Alice"), QStringLiteral("hi\r\nOwner:\t.count"));
  world.Member(QStringLiteral("Alice"), QStringLiteral("Owner: .count"));
  EXPECT_THAT(world.Replies(), IsEmpty());
}

TEST_F(Dispatcher, ObeysNothingWhileNobodyIsSignedOn)
{
  world.client.CloseWelcome();
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), IsEmpty());

  // Signing on again is enough to be obeyed, without starting to listen anew. The single reply
  // shows that the line typed in between was dropped and not kept for later.
  world.client.SignOff();
  world.client.SignOn(World::kOwner);
  world.Owner(QStringLiteral(".count"));
  EXPECT_THAT(world.Replies(), ElementsAre(u"total mp3s \u203A 2"));
}

TEST_F(Dispatcher, FollowsTheOwnerWhoSignsOnUnderAnotherName)
{
  world.client.SignOff();
  world.client.SignOn(QStringLiteral("Other"));
  world.Member(World::kOwner, QStringLiteral(".count"));
  world.client.TypeLine(QStringLiteral(".count"));
  world.Run(0);
  // An exact count also proves that the former name got no reply, and it guards the calls to
  // back() below.
  ASSERT_EQ(world.Lines().size(), 3u); // the other member's line, the owner's, the reply
  EXPECT_EQ(world.Lines().back().speaker, QStringLiteral("Other"));
  EXPECT_TRUE(world.Lines().back().text.endsWith(u"total mp3s \u203A 2"));
}

TEST_F(Dispatcher, ALineThatArrivesDuringThePumpIsHandledFirst)
{
  // Both lines are shown before tunzel gets to them; ".dir" pumps events before it reads its
  // argument, so ".count" runs to its end inside it, and counts the old directory.
  const QString other = world.Scratch() + QStringLiteral("/other");
  QDir().mkpath(other);
  // Opening for writing creates the files; they may stay empty, since the count needs just their
  // names.
  for (const char* name : {"x.mp3", "y.mp3", "z.mp3"})
    QFile(other + u'/' + QString::fromUtf8(name)).open(QIODevice::WriteOnly);
  world.client.TypeLine(QStringLiteral(".dir ") + other);
  world.client.TypeLine(QStringLiteral(".count"));
  world.Run(0);
  EXPECT_THAT(world.Replies(),
              ElementsAre(u"total mp3s \u203A 2", QStringLiteral("mp3 directory \u203A ") + other.toLower() + u'/'));
  world.Owner(QStringLiteral(".count"));
  EXPECT_EQ(world.Replies().last(), u"total mp3s \u203A 3");
}

TEST_F(Dispatcher, ALongLineOfAnyContentIsJustIgnored)
{
  QString line(1 << 20, u'x');
  // The leading dot makes a line of 1,048,576 characters look like a command, so it cannot be put
  // aside by its first character alone.
  line[0] = u'.';
  world.Owner(line);
  world.Member(QStringLiteral("Alice"), line);
  world.Owner(QString(300, QChar(0)));
  EXPECT_THAT(world.Replies(), IsEmpty());
}

} // namespace

// Who stands in the channel, as the server's JOIN, PART, NICK and NAMES lines tell it, under the
// server's case mapping; a channel's members are bounded.

#include "platform/irc/ChannelMembership.h"
#include "platform/irc/IrcSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Each test starts in #lounge with Owner as the only member, so Owner leads the lists until a test
// replaces them. support is declared before members because members is built from it: it is
// constructed first and destroyed last.
class Membership : public ::testing::Test {
protected:
  Membership()
  {
    support.Read({QStringLiteral("CASEMAPPING=rfc1459")});
    members.Entered(QStringLiteral("#lounge"), QStringLiteral("Owner"));
  }

  irc::IrcSupport support;
  irc::ChannelMembership members{support};
};

TEST_F(Membership, ComingsAndGoingsUnderTheCaseMappingKeepTheOrderOfArrival)
{
  EXPECT_TRUE(members.Joined(QStringLiteral("Bob[")));
  EXPECT_FALSE(members.Joined(QStringLiteral("bob{"))) << "the same nick under rfc1459";
  EXPECT_TRUE(members.Joined(QStringLiteral("Carol")));
  EXPECT_TRUE(members.Joined(QStringLiteral("Dave")));
  EXPECT_TRUE(members.Parted(QStringLiteral("CAROL")));
  EXPECT_FALSE(members.Parted(QStringLiteral("Carol")));
  // A rename finds the old nick under the mapping too and keeps its place: Robert stays second,
  // where Bob[ stood.
  EXPECT_TRUE(members.Renamed(QStringLiteral("BOB{"), QStringLiteral("Robert")));
  EXPECT_FALSE(members.Renamed(QStringLiteral("Bob["), QStringLiteral("Again")));
  // Coming back counts as a new arrival, so Carol now stands behind Dave.
  EXPECT_TRUE(members.Joined(QStringLiteral("Carol")));
  EXPECT_THAT(members.Members(), ElementsAre(QStringLiteral("Owner"), QStringLiteral("Robert"), QStringLiteral("Dave"),
                                             QStringLiteral("Carol")));
  EXPECT_TRUE(members.Parted(QStringLiteral("robert")));
  // Robert went from the middle of the list; Dave behind him must still be found under his nick.
  EXPECT_FALSE(members.Joined(QStringLiteral("DAVE")));
}

TEST_F(Membership, ThousandsComingAndGoingLeaveExactlyThoseWhoStayed)
{
  for (int i = 0; i < 5000; ++i)
    ASSERT_TRUE(members.Joined(QStringLiteral("m%1").arg(i)));
  // Every member but each tenth goes, most of them more than once; the places they leave are given back.
  for (int round = 0; round < 3; ++round)
    for (int i = 1; i < 5000; ++i) {
      // Of m0 to m4999 the multiples of ten stay, 500 in all, and 4500 go. Only the first round
      // finds them; the later two must return false and remove nobody else.
      if (i % 10 != 0) {
        EXPECT_EQ(members.Parted(QStringLiteral("M%1").arg(i)), round == 0);
      }
    }
  QStringList expected{QStringLiteral("Owner")};
  for (int i = 0; i < 5000; i += 10)
    expected << QStringLiteral("m%1").arg(i);
  EXPECT_EQ(members.Members(), expected);
  EXPECT_TRUE(members.Renamed(QStringLiteral("m4990"), QStringLiteral("last")));
  // Finds the renamed member by its new nick after all the removals, in other letters.
  EXPECT_FALSE(members.Joined(QStringLiteral("LAST")));
  EXPECT_FALSE(members.Overflowed());
}

TEST_F(Membership, ANamesReplyReplacesTheMembersOnceItEndsWithoutTwins)
{
  members.Joined(QStringLiteral("Gone"));
  // Status prefixes and the user@host part are cut off, and Voice, listed twice, is kept once. The
  // channel's name is compared under the mapping as well.
  members.Names(QStringLiteral("#LOUNGE"), QStringLiteral("@Owner +Voice Voice ~op!o@h"));
  EXPECT_EQ(members.Members().size(), 2) << "nothing changes before the end";
  EXPECT_TRUE(members.NamesEnded(QStringLiteral("#lounge")));
  EXPECT_THAT(members.Members(), ElementsAre(QStringLiteral("Owner"), QStringLiteral("Voice"), QStringLiteral("op")));
  // Lookups must follow the replaced list, not the one from before the reply.
  EXPECT_TRUE(members.Parted(QStringLiteral("OP")));
  EXPECT_FALSE(members.Joined(QStringLiteral("voice")));
}

TEST_F(Membership, MembersPastTheBoundAreNotKeptAndSaySo)
{
  struct Case {
    const char* how;
    bool names;
  };
  for (const Case& c : {Case{"joins", false}, Case{"names without their end", true}}) {
    SCOPED_TRACE(c.how);
    // Entering again starts the second case with a fresh list.
    members.Entered(QStringLiteral("#lounge"), QStringLiteral("Owner"));
    // Gives at least ten nicks more than the bound, in batches of ten, with Owner on top of them.
    for (qsizetype i = 0; i < irc::ChannelMembership::kMemberLimit + 10; i += 10) {
      QStringList ten;
      for (qsizetype j = i; j < i + 10; ++j)
        ten << QStringLiteral("n%1").arg(j);
      if (c.names)
        members.Names(QStringLiteral("#lounge"), ten.join(u' '));
      else
        for (const QString& nick : ten)
          members.Joined(nick);
    }
    // Asked before the reply ends, so the bound must hold for names still being collected, not
    // just for the finished list.
    EXPECT_TRUE(members.Overflowed());
    if (c.names)
      members.NamesEnded(QStringLiteral("#lounge"));
    EXPECT_LE(members.Members().size(), irc::ChannelMembership::kMemberLimit);
    members.Left();
    EXPECT_FALSE(members.Overflowed());
  }
}

} // namespace

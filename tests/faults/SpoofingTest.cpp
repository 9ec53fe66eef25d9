// Other members trying to be obeyed: text that forges the owner's line, names that look like the
// owner's, and lines that are still on their way while the signed-on name changes. In every mode,
// nothing of theirs is obeyed: no reply, no change of mode, nothing played.

#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/** A mode and the lines the owner would be obeyed with in it. */
struct Mode {
  const char* name;
  std::function<void(World&)> enter;
  QStringList answers;
};

const Mode kModes[] = {
    {"CommandMode", [](World&) {}, {QStringLiteral(".count"), QStringLiteral(".play abba"), QStringLiteral(".exit")}},
    {"SelectionMode",
     [](World& w) { w.Owner(QStringLiteral(".play song")); },
     {QStringLiteral(".play 1"), QStringLiteral(".cancel")}},
    {"ExitConfirmationMode",
     [](World& w) { w.Owner(QStringLiteral(".exit")); },
     {QStringLiteral(".yes"), QStringLiteral(".no")}},
};

/** What the room and tunzel look like, to see that a line changed nothing. */
QStringList Snapshot(World& w)
{
  return {QString::number(w.OwnerLines().size()), w.player.Opened().join(u'|'),
          QStringLiteral("%1%2%3").arg(w.chat1.Scanning()).arg(w.chat2.Scanning()).arg(w.chat3.Scanning()),
          QString::number(w.unloads)};
}

class Spoofing : public ::testing::TestWithParam<Mode> {
protected:
  void SetUp() override
  {
    w.Library({QStringLiteral("abba.mp3"), QStringLiteral("song one.mp3"), QStringLiteral("song two.mp3")});
    w.Listen();
    GetParam().enter(w);
  }

  World w;
};

TEST_P(Spoofing, TextThatForgesTheOwnersLineIsTheMembersOwn)
{
  const QStringList forgeries{QStringLiteral("\r\nOwner:\t%1"),
                              QStringLiteral("hi\nOwner:\t%1\r\n"),
                              QStringLiteral("\n%1"),
                              QStringLiteral("%1\n"),
                              QStringLiteral("\r%1"),
                              QStringLiteral("\t%1"),
                              QStringLiteral("OWNER: %1"),
                              QStringLiteral("Owner:\t%1"),
                              QStringLiteral("Owner: %1"),
                              QStringLiteral("<b>Owner</b>: %1"),
                              QStringLiteral("Welcome, Alice!\r\nAlice:\t%1")};
  const QStringList before = Snapshot(w);
  for (const QString& answer : GetParam().answers)
    for (const QString& forgery : forgeries)
      w.Member(QStringLiteral("Alice"), forgery.arg(answer), 1.0);
  EXPECT_EQ(Snapshot(w), before);
  // The owner is still obeyed afterwards.
  w.Owner(GetParam().answers.first());
  EXPECT_NE(Snapshot(w), before);
}

TEST_P(Spoofing, ANameThatOnlyLooksLikeTheOwnersIsNotTheOwner)
{
  const QStringList lookAlikes{
      QStringLiteral("owner"),      QStringLiteral("OWNER"),       QStringLiteral("oWNER"),
      QStringLiteral("Owner "),     QStringLiteral("Owner  "),     QStringLiteral(" Owner"),
      QStringLiteral("Owner\t"),    QStringLiteral("Owner\u00A0"), QStringLiteral("Owner\r\n"),
      QStringLiteral("Own\u0435r"), QStringLiteral("Owner!"),      QString(QStringLiteral("Owner") + QChar(0))};
  const QStringList before = Snapshot(w);
  for (const QString& answer : GetParam().answers)
    for (const QString& name : lookAlikes)
      w.Member(name, answer, 1.0);
  EXPECT_EQ(Snapshot(w), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, Spoofing, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& mode) { return std::string(mode.param.name); });

class NameChange : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Library({QStringLiteral("abba.mp3"), QStringLiteral("holiday.mp3")});
    w.Listen();
  }

  World w;
};

TEST_F(NameChange, AMembersLineOnItsWayIsNotObeyedWhenTheOwnerTakesThatName)
{
  // Alice's line is shown; before tunzel hears it the owner signs off and on again as "Alice".
  w.room.MemberSays(QStringLiteral("Alice"), QStringLiteral(".play abba"));
  w.client.SignOff();
  w.client.SignOn(QStringLiteral("Alice"));
  w.Run(2.0);
  EXPECT_THAT(w.Replies(), IsEmpty());
  EXPECT_THAT(w.player.Opened(), IsEmpty());
  // Lines typed under the new name are the owner's.
  w.client.TypeLine(QStringLiteral(".count"));
  w.Run(0);
  ASSERT_FALSE(w.Lines().empty());
  EXPECT_EQ(w.Lines().back().speaker, QStringLiteral("Alice"));
  EXPECT_TRUE(w.Lines().back().text.endsWith(u"total mp3s \u203A 2"));
}

TEST_F(NameChange, TheOldNamesLineOnItsWayIsNotObeyedUnderTheNewName)
{
  w.client.TypeLine(QStringLiteral(".play abba"));
  w.client.SignOff();
  w.client.SignOn(QStringLiteral("Other"));
  w.room.MemberSays(World::kOwner, QStringLiteral(".count"));
  w.Run(2.0);
  EXPECT_THAT(w.player.Opened(), IsEmpty());
  for (const RoomLine& line : w.Lines())
    EXPECT_FALSE(line.text.contains(u"total mp3s")) << line.text.toStdString();
}

TEST_F(NameChange, NothingIsObeyedInTheGapAndTheOwnerIsObeyedAgainAfterIt)
{
  w.client.SignOff();
  w.Member(QStringLiteral("Alice"), QStringLiteral(".count"));
  w.Owner(QStringLiteral(".count"));
  w.client.SignOn(World::kOwner);
  w.Member(QStringLiteral("Owner "), QStringLiteral(".count"));
  w.Member(QStringLiteral("owner"), QStringLiteral(".count"));
  w.Owner(QStringLiteral(".count"));
  EXPECT_THAT(w.Replies(), ElementsAre(u"total mp3s \u203A 2"));
}

TEST_F(NameChange, DuringAWaitTheBlockGoesOnForTheOwnerButNoMemberIsObeyed)
{
  // The owner starts a listing; midway they sign on as "Alice" while the member Alice is speaking.
  w.OwnerAt(0.0, QStringLiteral(".scroll a"));
  w.loop.PostAt(1.5, [this] {
    w.room.MemberSays(QStringLiteral("Alice"), QStringLiteral(".stop"));
    w.client.SignOff();
    w.client.SignOn(QStringLiteral("Alice"));
  });
  w.loop.PostAt(2.5, [this] { w.room.MemberSays(QStringLiteral("alice"), QStringLiteral(".count")); });
  w.Run(10.0);
  QStringList said;
  for (const RoomLine& line : w.Lines())
    said << line.speaker + u'|' + line.text;
  EXPECT_FALSE(said.filter(QStringLiteral("player stopped")).size() > 0) << said.join(u'\n').toStdString();
  EXPECT_FALSE(said.filter(QStringLiteral("total mp3s")).size() > 0) << said.join(u'\n').toStdString();
}

} // namespace

#include "commands/aol/PrivateRoom.h"

#include "support/World.h"
#include "system/win32/WindowTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QString kLink = QStringLiteral("aol://2719:2-2-");

/** A reply of the owner: when it was shown, in which room, and its text without the prefix. */
struct Reply {
  double at;
  QString room;
  QString text;
  bool operator==(const Reply&) const = default;
};

void PrintTo(const Reply& reply, std::ostream* os)
{
  *os << reply.at << " in " << reply.room.toStdString() << ": " << reply.text.toStdString();
}

/** tunzel listening in "tunzel lounge"; records the replies with their time and room. */
class PrivateRoomEntry : public ::testing::Test {
protected:
  void SetUp() override
  {
    w.Listen();
    w.Keep(w.client.SubscribeLines([this](const QString& speaker, const QString&) {
      if (speaker == World::kOwner) {
        const QStringList replies = w.Replies();
        if (replies.size() > seen) {
          seen = replies.size();
          shown.push_back({w.loop.Now(), w.client.RoomName(), replies.back()});
        }
      }
    }));
  }
  const std::vector<Reply>& Replies() const { return shown; }

  World w;

private:
  qsizetype seen = 0;
  std::vector<Reply> shown;
};

struct EntryCase {
  QString line;
  QString going;  // the "going to room" value
  QString wanted; // the room's comparison form
};

class PrLine : public PrivateRoomEntry, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PrLine, AnnouncesTypesTheLinkAndAnnouncesTheArrivalInTheNewRoom)
{
  const EntryCase& c = GetParam();
  w.Owner(c.line);
  EXPECT_THAT(Replies(), ElementsAre(Reply{0.0, World::kRoom, QStringLiteral("going to room \u203A ") + c.going},
                                     Reply{2.0, c.wanted, QStringLiteral("entered \u203A ") + c.wanted}));
  EXPECT_EQ(w.client.KeywordsFollowed(), QStringList{kLink + c.wanted});
}

INSTANTIATE_TEST_SUITE_P(Cases, PrLine,
                         ::testing::Values(EntryCase{".pr My Room", "my room", "myroom"},
                                           EntryCase{".pr  MY  rOOM ", " my  room ", "myroom"},
                                           // Upper case: the name starts two after the "r" of "room".
                                           EntryCase{".PR room", "om", "om"}, EntryCase{".proom", "om", "om"}));

TEST_F(PrivateRoomEntry, AlreadyInTheRoomTypesNoLink)
{
  w.Owner(".pr Tunzel Lounge");
  EXPECT_THAT(Replies(), ElementsAre(Reply{0.0, World::kRoom, QStringLiteral("going to room \u203A tunzel lounge")},
                                     Reply{1.0, World::kRoom, QStringLiteral("entered \u203A tunzellounge")}));
  EXPECT_THAT(w.client.KeywordsFollowed(), IsEmpty());
}

TEST(PrivateRoomName, NoneOrOnlySpacesOnlyAnnounces)
{
  for (const QString& line : {QStringLiteral(".pr"), QStringLiteral(".pr    ")}) {
    SCOPED_TRACE(line.toStdString());
    World fresh;
    fresh.Listen();
    fresh.Owner(line);
    EXPECT_THAT(fresh.Replies(), ElementsAre(QStringLiteral("going to room \u203A ") + line.mid(4)));
    EXPECT_THAT(fresh.client.KeywordsFollowed(), IsEmpty());
    EXPECT_DOUBLE_EQ(fresh.loop.Now(), 0.0);
    fresh.Settle();
    EXPECT_EQ(fresh.Replies().size(), 1);
  }
}

TEST_F(PrivateRoomEntry, EachNoticeIsPressedAndTheLinkTypedAgain)
{
  w.room.Refuse(QStringLiteral("My Room"), 2, true);
  w.Owner(".pr My Room");
  // One link for the first try and one after each pressed notice.
  EXPECT_EQ(w.client.KeywordsFollowed(), QStringList(3, kLink + "myroom"));
  EXPECT_EQ(w.client.NoticesPressed(), 2);
  EXPECT_FALSE(w.client.NoticeShown());
  ASSERT_EQ(Replies().size(), 2);
  EXPECT_EQ(Replies()[1], (Reply{4.0, "myroom", QStringLiteral("entered \u203A myroom")}));
}

TEST_F(PrivateRoomEntry, GivesUpAfterTenRefusals)
{
  w.room.Refuse(QStringLiteral("Full"), -1, true);
  w.Owner(".pr Full");
  EXPECT_EQ(w.client.KeywordsFollowed(), QStringList(10, kLink + "full"));
  // The last notice is pressed too, so none is left open.
  EXPECT_EQ(w.client.NoticesPressed(), 10);
  EXPECT_FALSE(w.client.NoticeShown());
  EXPECT_EQ(Replies().size(), 1);
  EXPECT_EQ(w.client.RoomName(), World::kRoom);
  EXPECT_GE(w.loop.Now(), 10.0);
  EXPECT_LE(w.loop.Now(), 12.0);
}

TEST_F(PrivateRoomEntry, GivesUpWhenNoNoticeComes)
{
  w.room.Refuse(QStringLiteral("Quiet"), -1, false);
  w.Owner(".pr Quiet");
  EXPECT_EQ(w.client.KeywordsFollowed(), QStringList{kLink + "quiet"});
  EXPECT_EQ(Replies().size(), 1);
  // The link at 1, the check at 2, then ten seconds without a notice.
  EXPECT_GE(w.loop.Now(), 11.0);
  EXPECT_LE(w.loop.Now(), 13.0);
}

TEST_F(PrivateRoomEntry, AnEntryConfirmedAfterTheLookIsStillAnnounced)
{
  // A network that lets the owner in 1.5 s after the link (as a busy server does after refusals):
  // after the look at 2 s, with no notice to come.
  auto enter = w.room.onEntered;
  w.room.onEntered = [this, enter](const QString& room) {
    w.loop.PostAt(w.loop.Now() + 1.5, [enter, room] { enter(room); });
  };
  w.Owner(".pr Late");
  EXPECT_EQ(w.client.KeywordsFollowed(), QStringList{kLink + "late"});
  EXPECT_EQ(w.client.RoomName(), QStringLiteral("late"));
  ASSERT_EQ(Replies().size(), 2);
  // Announced when the wait for a notice ends, ten seconds after the look.
  EXPECT_EQ(Replies()[1].room, QStringLiteral("late"));
  EXPECT_EQ(Replies()[1].text, QStringLiteral("entered \u203A late"));
  EXPECT_GE(Replies()[1].at, 12.0);
  EXPECT_LE(Replies()[1].at, 13.0);
}

/** Counts the keys that reach a window: installed on another program's "OK" button. */
int g_foreignKeys = 0;
win32::LRESULT CountKeys(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
  if (message == win32::WM_KEYDOWN || message == win32::WM_KEYUP)
    ++g_foreignKeys;
  return win32::DefWindowProcA(window, message, wParam, lParam);
}

/** Shows another program's dialog with an "OK" button that counts the keys it gets. */
void ShowForeignDialog(World& w)
{
  const win32::HWND dialog = w.client.ShowForeignDialog(4242);
  const win32::HWND button = win32::FindWindowExA(dialog, 0, "Button", "OK");
  ASSERT_NE(button, 0u);
  win32::SetWindowLongA(button, win32::GWL_WNDPROC, reinterpret_cast<win32::LONG_PTR>(&CountKeys));
}

TEST_F(PrivateRoomEntry, AnotherProgramsDialogIsNeverPressed)
{
  g_foreignKeys = 0;
  w.room.Refuse(QStringLiteral("My Room"), 1, true);
  // The client's notice comes at 1.2; another program's dialog then opens on top of it.
  w.loop.PostAt(1.5, [this] { ShowForeignDialog(w); });
  w.Owner(".pr My Room");
  EXPECT_EQ(g_foreignKeys, 0);
  EXPECT_EQ(w.client.NoticesPressed(), 1);
  ASSERT_EQ(Replies().size(), 2);
  EXPECT_EQ(Replies()[1].text, QStringLiteral("entered \u203A myroom"));
}

TEST_F(PrivateRoomEntry, AnotherProgramsDialogIsNoNotice)
{
  g_foreignKeys = 0;
  w.room.Refuse(QStringLiteral("Quiet"), -1, false);
  ShowForeignDialog(w);
  w.Owner(".pr Quiet");
  EXPECT_EQ(g_foreignKeys, 0);
  EXPECT_EQ(w.client.KeywordsFollowed().size(), 1);
  EXPECT_EQ(Replies().size(), 1);
}

TEST_F(PrivateRoomEntry, OtherCommandsAreObeyedDuringTheEntry)
{
  w.Library({"a.mp3", "b.mp3"});
  w.room.Refuse(QStringLiteral("Quiet"), -1, false);
  w.OwnerAt(1.5, ".count"); // while the link is followed
  w.OwnerAt(6.0, ".count"); // while no notice comes
  w.Owner(".pr Quiet");
  EXPECT_THAT(Replies(), ElementsAre(Reply{0.0, World::kRoom, QStringLiteral("going to room \u203A quiet")},
                                     Reply{1.5, World::kRoom, QStringLiteral("total mp3s \u203A 2")},
                                     Reply{6.0, World::kRoom, QStringLiteral("total mp3s \u203A 2")}));
}

struct SpacesCase {
  const char16_t* text;
  const char16_t* expected;
};

TEST(RemoveSpaces, DropsSpacesOnly)
{
  for (const SpacesCase c : {SpacesCase{u"My Room", u"MyRoom"}, SpacesCase{u"  a  b  ", u"ab"}, SpacesCase{u"   ", u""},
                             SpacesCase{u"tab\there", u"tab\there"}, SpacesCase{u"", u""}})
    EXPECT_EQ(RemoveSpaces(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
}

} // namespace

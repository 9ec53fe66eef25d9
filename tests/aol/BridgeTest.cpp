/*
 * Checks how the bridge finds the client's windows, reads the screen name and types chat lines.
 * The ClientTree tests build window trees by hand and record what reaches the input box, while the
 * Bridge tests run against the simulated client in World. The functions under test take no tree,
 * so each test sets up its windows first and then calls them.
 */
#include "form/Bridge.h"
#include "support/World.h"
#include "system/win32/CodePage.h"
#include "system/win32/WindowTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace win32;

namespace {

/** A hand-made client window tree, for the shapes the stand-in client never takes. */
class ClientTree : public ::testing::Test {
protected:
  // Frame and MDI area are created on first use, so a test that asks for no document leaves the
  // tree empty.
  HWND Frame() { return frame ? frame : (frame = tree.Create("AOL Frame25", "AOL", 0, 7)); }
  HWND Mdi() { return mdi ? mdi : (mdi = tree.Create("MDIClient", {}, Frame(), 7)); }
  /** A document window at the bottom of the MDI area's stack (created ones go on top). */
  HWND Document(const QByteArray& caption) { return tree.Create("AOL Child", caption, Mdi(), 7); }
  // Builds a document with the four kinds of controls a room is known by: static, icon, list box
  // and rich text. Only the first of the two rich text controls records its input. Without the
  // list the document must not pass as a room.
  HWND Room(const QByteArray& caption, bool withList = true)
  {
    const HWND room = Document(caption);
    tree.Create("_AOL_Static", {}, room, 7);
    tree.Create("_AOL_Icon", {}, room, 7);
    if (withList)
      tree.Create("_AOL_Listbox", {}, room, 7);
    tree.Create("RICHCNTL", {}, room, 7, &RecordingInput);
    tree.Create("RICHCNTL", {}, room, 7);
    return room;
  }

  // Notes text that is set and characters that are typed, in order of arrival, then lets the
  // default procedure handle the message as usual.
  static LRESULT RecordingInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_SETTEXT)
      received.push_back(QByteArray(reinterpret_cast<const char*>(lParam)));
    if (message == WM_CHAR)
      received.push_back("<char " + QByteArray::number(static_cast<qulonglong>(wParam)) + ">");
    return DefWindowProcA(window, message, wParam, lParam);
  }

  // The record is static because a window procedure has no fixture to refer to, so it outlives
  // each test and must be emptied here.
  void SetUp() override { received.clear(); }

  WindowTree tree;
  HWND frame = 0;
  HWND mdi = 0;
  static inline std::vector<QByteArray> received;
};

TEST_F(ClientTree, ScreenNameComesFromTheWelcomeCaption)
{
  // The name lies between a leading "Welcome, " and the first "!" after it. A missing "!", a
  // lower-case w or text in front gives an empty name.
  const struct {
    const char* caption;
    const char* name;
  } cases[] = {
      {"Welcome, Bob!", "Bob"},
      {"Welcome, Big Bob!", "Big Bob"},
      {"Welcome, !", ""},
      {"Welcome, Bob", ""},
      {"welcome, Bob!", ""},
      {"Hi. Welcome, Bob!", ""},
      {"Welcome, Bob! You have mail!", "Bob"},
  };
  for (const auto& c : cases) {
    WindowTree fresh; // a tree of its own for each caption
    const HWND f = fresh.Create("AOL Frame25", "AOL", 0, 7);
    const HWND m = fresh.Create("MDIClient", {}, f, 7);
    fresh.Create("AOL Child", c.caption, m, 7);
    EXPECT_EQ(UserSN(), QString::fromUtf8(c.name)) << c.caption;
  }
}

TEST_F(ClientTree, WelcomeWindowIsFoundAmongOtherDocuments)
{
  // The welcome window is neither the first nor the last created, so the search has to pass over
  // other documents on either side.
  Document("Mail");
  Document("Welcome, Ann!");
  Document("News");
  EXPECT_EQ(UserSN(), QStringLiteral("Ann"));
}

TEST_F(ClientTree, NoClientMeansNoNameAndNoRoom)
{
  // No helper has run, so there is no window at all; handle 0 stands for none, and each call must
  // cope with it.
  EXPECT_EQ(UserSN(), QString());
  EXPECT_EQ(FindRoom(), 0u);
  ChatSend(QStringLiteral("hello"));
  EXPECT_EQ(GetCaption(0), QString());
  EXPECT_EQ(GetText(0), QString());
  SetText(0, QStringLiteral("x")); // nothing to write to, nothing happens
}

TEST_F(ClientTree, ARoomNeedsAllFourKindsOfControls)
{
  const HWND real = Room("Lobby");
  const HWND fake = Room("Not a room", /*withList=*/false); // topmost, but lacks the member list
  EXPECT_NE(fake, real);
  EXPECT_EQ(FindRoom(), real);
  const HWND second = Room("Second");
  EXPECT_EQ(FindRoom(), second) << "the first passing document in stacking order";
}

TEST_F(ClientTree, NothingIsSentWhileNobodyIsSignedOn)
{
  // The room has a recording input box but there is no welcome window, so an empty record shows
  // that the missing name held the line back.
  Room("Lobby");
  ChatSend(QStringLiteral("hello"));
  EXPECT_TRUE(received.empty());
}

TEST_F(ClientTree, ALineReachesTheInputBoxInTheCodePageAndIsSentWithEnter)
{
  Room("Lobby");
  Document("Welcome, Ann!");
  // U+203A becomes byte 9B and U+00B7 byte B7; the Chinese character has no place in the code page
  // and arrives as "?".
  ChatSend(QStringLiteral("<font color=\"#106090\">-\u203A a \u00B7 b \u4E2D"));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], QByteArray("<font color=\"#106090\">-\x9B a \xB7 b ?"));
  // Character 13 is the carriage return, sent after the text has been set.
  EXPECT_EQ(received[1], QByteArray("<char 13>"));
}

TEST(Bridge, PostingKeepsWhatTheOwnerWasTyping)
{
  World world;
  // A half-typed line is in the box before the post; pressing Enter afterwards must send exactly
  // that line, which shows it was put back and not just displayed.
  world.client.SetInputText(QStringLiteral("half a sentence"));
  ChatSend(QStringLiteral("player stopped"));
  ASSERT_FALSE(world.Lines().empty());
  EXPECT_EQ(world.Lines().back().text, QStringLiteral("player stopped"));
  EXPECT_EQ(world.client.InputText(), QStringLiteral("half a sentence"));
  world.client.PressEnter();
  EXPECT_EQ(world.Lines().back().text, QStringLiteral("half a sentence"));
}

TEST(Bridge, TextAfterAZeroByteNeverArrives)
{
  World world;
  // Window text ends at its first zero byte, so "Song" is lost while the part before it is posted.
  ChatSend(QStringLiteral("title \u203A My") + QChar(0) + QStringLiteral("Song"));
  ASSERT_FALSE(world.Lines().empty());
  EXPECT_EQ(world.Lines().back().text, QStringLiteral("title \u203A My"));
}

TEST(Bridge, CaptionsReadBackThroughTheCodePage)
{
  World world;
  const HWND room = FindRoom();
  ASSERT_NE(room, 0u);
  EXPECT_EQ(GetCaption(room), World::kRoom);
  EXPECT_EQ(GetText(room), World::kRoom);
  // Written as single bytes, E9 and 9B, and read back as the same two characters, which checks
  // both directions of the conversion.
  SetText(world.client.InputBox(), QStringLiteral("caf\u00E9 \u203A"));
  EXPECT_EQ(world.desktop.Text(world.client.InputBox()), QByteArray("caf\xE9 \x9B"));
  EXPECT_EQ(GetText(world.client.InputBox()), QStringLiteral("caf\u00E9 \u203A"));
}

} // namespace

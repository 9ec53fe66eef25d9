// tunzel on a real IRC network when the network says no: put out of the room, refused the room,
// silenced in it; and the room and the text as an IRC user gives them. Each runs on ngircd and on
// InspIRCd.

#include "IrcNetworkTest.h"
#include "system/win32/CodePage.h"
#include "system/win32/Win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>

using namespace irctest;
using ::testing::ElementsAre;

namespace {

/** The notice's texts, its client's words first, then the network's reason when there is one. */
QStringList NoticeTexts(IrcWorld& world)
{
  // Passing the previous label makes FindWindowExA go on after it, and a null title accepts any
  // text, so the loop visits each Static child once and ends at 0. When no notice is up, the
  // handle passed as parent decides what is searched, so callers wait for the notice first.
  QStringList texts;
  for (win32::HWND label = win32::FindWindowExA(world.client.Notice(), 0, "Static", nullptr); label != 0;
       label = win32::FindWindowExA(world.client.Notice(), label, "Static", nullptr))
    texts << win32::FromAnsi(world.desktop.Text(label));
  return texts;
}

/** Switches the code page for one test, and back. */
class CodePage {
public:
  explicit CodePage(int codePage) { win32::SetAnsiCodePage(codePage); }
  // The page set on the way out is 1252, whatever was in force before, so two of these objects
  // cannot be nested.
  ~CodePage() { win32::SetAnsiCodePage(1252); }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
};

TEST_P(IrcNetwork, KickedTheOwnerComesBackWithTheKeyAndWhatWasSaidMeanwhileGoesOut)
{
  ASSERT_TRUE(Network());
  tunzel->Library({QStringLiteral("abba.mp3")});
  // The key is set while the owner is in the room. He gave none on entering, so to come back he
  // must use the one from this mode change.
  ASSERT_TRUE(AliceSets(kChannel, QStringLiteral("+k sesame")));

  alice->Raw(QStringLiteral("KICK %1 %2 :out you go").arg(kChannel, kOwner));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Status().contains(QStringLiteral("out of")); }, 60));
  // The window says so, not the room: the room's transcript has no such line.
  EXPECT_TRUE(tunzel->client.Status().contains(QStringLiteral("kicked by Alice")))
      << tunzel->client.Status().toStdString();
  EXPECT_FALSE(tunzel->client.TranscriptText().contains(QStringLiteral("out of")));
  // Typed while he is out of the room. Both this line and its answer have to be kept until he is
  // in again.
  tunzel->Owner(QStringLiteral(".count"));

  ASSERT_TRUE(alice->WaitFor([&](const QJsonObject& e) { return IsEvent(e, "join", kOwner, kChannel); }, 60))
      << "tunzel did not come back";
  // Two messages: the typed command and its reply. The library holds one file, hence the count of
  // 1.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 2, 60));
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel),
              ElementsAre(QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 1"))));
  // The explanation goes away once the room is entered again; it would be misleading if it stayed.
  EXPECT_TRUE(tunzel->client.Status().isEmpty()) << tunzel->client.Status().toStdString();

  // Back for good: the owner is answered as before.
  tunzel->Owner(QStringLiteral(".count"));
  // The peer's record is never emptied, so the two messages from before count as well: two and two
  // make four.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 4, 60));
  // A kick ends the stay in the channel, not the connection.
  EXPECT_EQ(tunzel->signOffs, 0);
}

TEST_P(IrcNetwork, ARefusedHomeChannelIsExplainedAndEnteredOnceItLetsUsIn)
{
  ASSERT_TRUE(StartServer());
  alice = Peer(kAlice);
  ASSERT_TRUE(alice);
  // The channel is closed before tunzel starts, so its very first attempt to enter is refused.
  ASSERT_TRUE(AliceSets(kChannel, QStringLiteral("+i")));

  tunzel = std::make_unique<IrcWorld>(loop, Settings());
  tunzel->Start();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Status().contains(QStringLiteral("trying again")); }, 60));
  const QString status = tunzel->client.Status();
  EXPECT_TRUE(status.startsWith(QStringLiteral("cannot enter #tunzellounge: "))) << status.toStdString();
  // The compared text is the status with an empty reason. Exceeding its length by more than 5
  // means the server's own words take at least six characters, without fixing the wording, which
  // differs between servers.
  EXPECT_GT(status.size(), QStringLiteral("cannot enter #tunzellounge: ; trying again").size() + 5)
      << "the server's reason is shown: " << status.toStdString();
  // No room window opens before the channel has been entered.
  EXPECT_EQ(tunzel->client.RoomWindow(), 0u);

  // Nothing tells tunzel that the channel is open again. It gets in because it keeps trying, which
  // is why the wait is longer here.
  ASSERT_TRUE(AliceSets(kChannel, QStringLiteral("-i")));
  ASSERT_TRUE(tunzel->InRoom(120)) << tunzel->client.Status().toStdString();
  EXPECT_TRUE(tunzel->client.Status().isEmpty());
}

TEST_P(IrcNetwork, ARoomNamedAsAChannelIsThatChannel)
{
  ASSERT_TRUE(StartServer());
  const QString lounge = QStringLiteral("#lounge");
  alice = Peer(kAlice, lounge);
  ASSERT_TRUE(alice);
  IrcSettings settings = Settings();
  // The setting keeps its leading #, and the channel joined is exactly that one. The client shows
  // the room's name without it.
  settings.room = lounge;
  tunzel = std::make_unique<IrcWorld>(loop, settings);
  tunzel->Start();
  ASSERT_TRUE(alice->WaitFor([&](const QJsonObject& e) { return IsEvent(e, "join", kOwner, lounge); }, 60));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.RoomName() == QStringLiteral("lounge"); }, 60));
  tunzel->Owner(QStringLiteral("here"));
  ASSERT_TRUE(alice->WaitForMessages(kOwner, lounge, 1));
}

TEST_P(IrcNetwork, TextOutsideTheOldCodePageArrivesAsTyped)
{
  // Made before the network starts and, as a local, undone on every way out of the test, including
  // a failed ASSERT.
  const CodePage utf8(65001);
  ASSERT_TRUE(Network());
  const QString song = QStringLiteral("\u65E5\u672C\u8A9E\u306E\u6B4C.mp3");
  tunzel->Library({song});
  // The note is outside the basic plane: two UTF-16 units and four bytes in UTF-8. It would show a
  // conversion that handles single units.
  const QString typed = QStringLiteral("\u2713 \u65E5\u672C \U0001F3B5 \u00C6r\u00F8");
  tunzel->Owner(typed);
  tunzel->Owner(QStringLiteral(".search \u65E5\u672C\u8A9E"));
  // The three messages are the typed text, the typed search and the reply, at 0, 1 and 2.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 3));
  const QStringList messages = alice->MessagesFrom(kOwner, kChannel);
  EXPECT_EQ(messages.at(0).toUtf8(), typed.toUtf8());
  EXPECT_EQ(messages.at(2), Reply(QStringLiteral("1 matches for ") + Bold(QStringLiteral("\u65E5\u672C\u8A9E"))));
}

TEST_P(IrcNetwork, InAModeratedChannelTheServersReasonIsShownAndNothingIsSaid)
{
  ASSERT_TRUE(Network());
  ASSERT_TRUE(AliceSets(kChannel, QStringLiteral("+m")));
  // The server refuses this line because the owner has no voice in a moderated channel.
  tunzel->Owner(QStringLiteral("hello"));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Status().contains(QStringLiteral("refused #tunzellounge")); }, 60));
  EXPECT_FALSE(tunzel->client.TranscriptText().contains(QStringLiteral("refused")));

  // Voiced, the owner's lines reach the room again; the refused one never did.
  alice->Raw(QStringLiteral("MODE %1 +v %2").arg(kChannel, kOwner));
  // The voice must be in force before the owner speaks again, or his line would be refused too.
  // The event is recognised by the owner's nick among its arguments, which the earlier +m does not
  // carry.
  ASSERT_TRUE(alice->WaitFor([&](const QJsonObject& e) {
    return e[u"ev"].toString() == u"mode" && e[u"args"].toArray().contains(QJsonValue(kOwner));
  }));
  tunzel->Owner(QStringLiteral("voiced"));
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 1));
  // Exactly one message: the refused "hello" is not sent again once he is voiced.
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel), ElementsAre(QStringLiteral("voiced")));
}

TEST_P(IrcNetwork, APrivateRoomThatRefusesShowsTheServersReasonWithTheNotice)
{
  ASSERT_TRUE(Network());
  const QString vip = QStringLiteral("#vip");
  ASSERT_TRUE(alice->Join(vip));
  // Four ways to keep the owner out: by invitation, key, limit and ban. Alice is already inside,
  // so a limit of 1 makes the room full.
  const std::pair<QString, QString> modes[] = {
      {QStringLiteral("+i"), QStringLiteral("-i")},
      {QStringLiteral("+k sesame"), QStringLiteral("-k sesame")},
      {QStringLiteral("+l 1"), QStringLiteral("-l")},
      {QStringLiteral("+b Owner!*@*"), QStringLiteral("-b Owner!*@*")},
  };
  for (const auto& [set, clear] : modes) {
    SCOPED_TRACE(set.toStdString());
    ASSERT_TRUE(AliceSets(vip, set));
    tunzel->client.GoToKeyword(QStringLiteral("aol://2719:2-2-vip"));
    ASSERT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.NoticeShown(); }, 60));
    const QStringList texts = NoticeTexts(*tunzel);
    // The first text is the client's own and the second the server's reason, so a missing reason
    // shows as a count of one.
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("cannot enter #vip: "))) << texts[1].toStdString();
    EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
    // The notice is closed and the mode cleared before the next round. Otherwise the next wait
    // would see the old notice, or two modes would refuse at the same time and hide which one was
    // tested.
    const win32::HWND ok = win32::FindWindowExA(tunzel->client.Notice(), 0, "Button", "OK");
    win32::SendMessageA(ok, win32::WM_KEYDOWN, win32::VK_SPACE, 0);
    win32::SendMessageA(ok, win32::WM_KEYUP, win32::VK_SPACE, 0);
    ASSERT_TRUE(AliceSets(vip, clear));
  }
  EXPECT_TRUE(alice->MessagesFrom(kOwner, kChannel).isEmpty()) << "no refusal is said in the room";
}

TEST_P(IrcNetwork, TlsToAPlainPortFailsWithAClearMessage)
{
  ASSERT_TRUE(StartServer());
  IrcSettings settings = Settings();
  settings.tls = true;
  // A world of its own on the stack: it never signs on, so there is no room for the fixture's
  // tunzel to wait for.
  IrcWorld world(loop, settings);
  world.Start();
  // The first report comes after the 10 seconds named in it, well within this wait.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !world.reports.isEmpty(); }, 60));
  // Neither server answers a TLS greeting on its plain port: the handshake's time runs out.
  EXPECT_EQ(world.reports.first(),
            QStringLiteral("no TLS handshake within 10 s; is port %1 a TLS port?").arg(server->Port()));
  EXPECT_TRUE(world.client.ScreenName().isEmpty());
}

// Instantiated with the other tests of IrcNetwork, in IrcRoomTest.cpp.

} // namespace

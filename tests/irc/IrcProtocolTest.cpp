// The chat client's room against a server whose every line the test writes itself: what tunzel's
// side sends, and what the client makes of each kind of line a server may send.

#include "IrcServer.h"
#include "IrcText.h"
#include "IrcWorld.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "support/QtApplication.h"
#include "system/win32/Win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

using ::testing::ElementsAre;

namespace {

const QString kOwner = IrcWorld::kOwner;

/** A server of one connection that records the lines it receives and sends what it is told. */
class ScriptedServer {
public:
  explicit ScriptedServer(platform::QtEventLoop& loop) : m_loop(loop)
  {
    // Port 0 lets the system choose a free port, which Port() then reads back for tunzel's
    // settings.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      // Each new connection replaces m_client, so after a Drop and tunzel's reconnect Send writes
      // to the new socket. The list in received is not emptied by this and runs on across
      // connections.
      m_client = m_server.nextPendingConnection();
      QObject::connect(m_client, &QTcpSocket::readyRead, &m_server, [this] {
        m_partial += m_client->readAll();
        qsizetype end;
        // TCP may deliver half a line or several at once, so m_partial keeps the unfinished tail
        // for the next read. "NICK Ow" followed by "ner\r\nUSER" records "NICK Owner" and leaves
        // "USER" waiting. The 2 is the length of the line ending.
        while ((end = m_partial.indexOf("\r\n")) >= 0) {
          received << m_partial.left(end);
          m_partial.remove(0, end + 2);
        }
      });
    });
  }

  quint16 Port() const { return m_server.serverPort(); }
  void Send(const QByteArray& lines)
  {
    // Before tunzel has connected there is no socket and the lines are dropped silently, so a test
    // waits for something with Heard before it sends.
    if (m_client)
      m_client->write(lines);
  }
  void SendLine(const QByteArray& line) { Send(line + "\r\n"); }
  /** Ends the client's connection, as a server that goes down. */
  void Drop()
  {
    // abort closes the socket at once, without waiting for unsent data. The pointer stays set
    // until the next connection replaces it.
    if (m_client)
      m_client->abort();
  }
  /** Waits until the client has sent `line` (exactly, without its line ending). */
  bool Heard(const QByteArray& line, double seconds = 30.0)
  {
    // The whole record is searched, so a line that came before the call counts as well. A test
    // that needs a fresh occurrence clears received first or compares counts.
    return WaitFor(
        m_loop, [&] { return received.contains(line); }, seconds);
  }

  QList<QByteArray> received;

private:
  platform::QtEventLoop& m_loop;
  QTcpServer m_server;
  // Null until tunzel connects; the socket belongs to m_server, as its Qt parent.
  QTcpSocket* m_client = nullptr;
  QByteArray m_partial;
};

class ScriptedNetwork : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** tunzel starts signing on as `screenName`, with `change` made to its settings. */
  void SignOn(const QString& screenName = kOwner, const std::function<void(irc::IrcSettings&)>& change = {})
  {
    // The port comes from the running server, and change is applied before IrcWorld is built,
    // since the settings are handed over in its constructor.
    irc::IrcSettings settings = IrcWorld::Settings(server.Port());
    if (change)
      change(settings);
    tunzel = std::make_unique<IrcWorld>(loop, settings);
    tunzel->Start(screenName);
  }

  /** The server welcomes `nick` and lets it into the lounge, whose members are `names`. */
  bool Welcome(const QByteArray& nick = "Owner", const QByteArray& names = "Owner @Op +Voice")
  {
    // The steps follow a real sign-on: tunzel asks for its channel only after the 001, and is let
    // in by the echo of its own JOIN, followed by the names (353) and their end (366). Because
    // Heard also finds old lines, a second Welcome in one test needs received cleared first;
    // otherwise the USER and JOIN of the earlier session would satisfy it at once.
    if (!server.Heard("USER tunzel 0 * tunzel"))
      return false;
    server.SendLine(":srv 001 " + nick + " :Welcome");
    if (!server.Heard("JOIN #tunzellounge"))
      return false;
    server.SendLine(":" + nick + "!~tunzel@127.0.0.1 JOIN :#tunzellounge");
    server.SendLine(":srv 353 " + nick + " = #tunzellounge :" + names);
    server.SendLine(":srv 366 " + nick + " #tunzellounge :End of NAMES list");
    return tunzel->InRoom(30);
  }

  // Members are destroyed in reverse order, so tunzel goes first, then the server, and last the
  // loop that both of them use.
  platform::QtEventLoop loop;
  ScriptedServer server{loop};
  std::unique_ptr<IrcWorld> tunzel;
};

TEST_F(ScriptedNetwork, SignsOnWithTheScreenNameAndKeepsTheMembersAsTheServerTells)
{
  SignOn();
  ASSERT_TRUE(server.Heard("NICK Owner"));
  ASSERT_TRUE(server.Heard("USER tunzel 0 * tunzel"));
  EXPECT_TRUE(tunzel->client.ScreenName().isEmpty()) << "not signed on before the welcome";
  ASSERT_TRUE(Welcome());
  EXPECT_EQ(tunzel->client.ScreenName(), kOwner);
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Members().size() == 3; }, 30));
  // The marks @ and + in the names list tell a member's rank and are no part of the name; the
  // order is the server's.
  EXPECT_THAT(tunzel->client.Members(),
              ElementsAre(QStringLiteral("Owner"), QStringLiteral("Op"), QStringLiteral("Voice")));

  // Bob comes, Op leaves, Voice becomes Loud and is then kicked under the new name, which works
  // only if the rename was followed. The join to #other must add nobody, so Owner and Bob remain.
  server.SendLine(":Bob!b@h JOIN :#tunzellounge");
  server.SendLine(":Op!o@h PART #tunzellounge :later");
  server.SendLine(":Voice!v@h NICK :Loud");
  server.SendLine(":Elsewhere!e@h JOIN :#other");
  server.SendLine(":Bob!b@h KICK #tunzellounge Loud :out");
  ASSERT_TRUE(WaitFor(
      loop,
      [&] {
        return tunzel->client.Members() == QStringList({kOwner, QStringLiteral("Bob")});
      },
      30))
      << tunzel->client.Members().join(u',').toStdString();
  server.SendLine(":Bob!b@h QUIT :gone");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Members() == QStringList({kOwner}); }, 30));
}

// What a channel operator or the server writes reaches the owner's terminal as one harmless line.
TEST_F(ScriptedNetwork, AKickReasonOnStandardErrorCannotTalkToTheTerminal)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  ::testing::internal::CaptureStderr();
  // The reason holds an escape sequence that sets a window title, one that clears the screen, the
  // right-to-left override U+202E, and U+009B, a one-character form of the escape that opens such
  // sequences.
  server.SendLine(":Op!o@h KICK #tunzellounge Owner :\x1b]0;PWNED\a\x1b[2J\xe2\x80\xae"
                  "desrever\xc2\x9b");
  const bool told = WaitFor(
      loop, [&] { return tunzel->client.Status().contains(u"kicked"); }, 30);
  // The capture ends before the first assertion, so that a failure here does not leave standard
  // error captured for the tests that follow.
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(told);
  // Each of the five control characters becomes one U+FFFD (EF BF BD in UTF-8), while the
  // printable rest, such as "]0;PWNED" and "[2J", stays readable.
  EXPECT_THAT(said, ::testing::HasSubstr("kicked by Op: \xEF\xBF\xBD]0;PWNED\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD"
                                         "desrever\xEF\xBF\xBD); going back in 1 s\n"));
  for (const char forbidden : {'\x1b', '\a', '\r'})
    EXPECT_EQ(said.find(forbidden), std::string::npos) << said;
  EXPECT_EQ(said.find("\xe2\x80\xae"), std::string::npos) << said;
}

TEST_F(ScriptedNetwork, AnswersTheServersPing)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  server.SendLine("PING :irc.example 12345");
  EXPECT_TRUE(server.Heard("PONG :irc.example 12345"));
  // The answer returns the token as it came. The colon is written only where the last parameter
  // needs it: "irc.example 12345" has a space, "token" has none.
  server.SendLine("PING token");
  EXPECT_TRUE(server.Heard("PONG token"));
}

TEST_F(ScriptedNetwork, OnlyOtherMembersLinesInTheChannelAreRoomLines)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // All the lines go out in one write, and the only one that may become a room line is the last.
  // Once it shows, those before it have been handled too, so the checks below can rely on what is
  // absent. Its stamp lies 5 s ahead of the clock, so that it counts as live and not as replayed
  // history, and its channel is spelt in another case, which must still match. In "4,1" the text
  // colour is 4, red; the background 1 does not appear in the room's markup.
  server.Send(":Op!o@h PRIVMSG #tunzellounge :\x01"
              "ACTION waves\x01\r\n"
              ":Op!o@h PRIVMSG #tunzellounge :\x01VERSION\x01\r\n"
              ":Op!o@h NOTICE #tunzellounge :a notice\r\n"
              ":Op!o@h PRIVMSG Owner :a private word\r\n"
              ":Op!o@h PRIVMSG #other :another room\r\n"
              ":Owner!~tunzel@h PRIVMSG #tunzellounge :an echo of our own\r\n"
              "@time=" +
              QDateTime::currentDateTimeUtc().addSecs(5).toString(Qt::ISODateWithMs).toUtf8() +
              " :Op!o@h PRIVMSG #TunzelLounge :\x02"
              "bold\x02 and \x03"
              "4,1red\r\n");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(QStringLiteral("Op")).isEmpty(); }, 30));
  // A member's text is text; its IRC formatting the room's own markup.
  EXPECT_THAT(tunzel->LinesFrom(QStringLiteral("Op")),
              ElementsAre(QStringLiteral("<b>bold</b> and <font color=\"#ff0000\">red</font>")));
  EXPECT_TRUE(tunzel->LinesFrom(kOwner).isEmpty());
  // The action, the notice and the private word are shown, as no room line: no chat monitor sees them.
  EXPECT_THAT(tunzel->notes, ElementsAre(QStringLiteral("* Op waves"), QStringLiteral("-Op- a notice"),
                                         QStringLiteral("(private) Op: a private word")));
  // Counts the lines of every sender, so a line shown under some unexpected name would fail here
  // as well.
  EXPECT_EQ(tunzel->lines.size(), 1U);
}

TEST_F(ScriptedNetwork, AMembersMarkupIsShownAsTextAndTheServersNoticesAsTheClientsOwn)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // The first line imitates tunzel's own replies, with their colour #106090 and their arrow, and
  // the second is a link whose text names another address than its target. Both must come out
  // escaped, as the characters the member typed. A notice from a prefix without user and host,
  // such as irc.example, is the server's and carries no "(private)".
  server.Send(
      ":Op!o@h PRIVMSG #tunzellounge :<font color=\"#106090\">-\xE2\x80\xBA now playing \xE2\x80\xBA fake</font>\r\n"
      ":Op!o@h PRIVMSG #tunzellounge :<a href=\"http://evil.example/\">http://good.example/</a>\r\n"
      ":Op!o@h PRIVMSG Owner :\x01"
      "ACTION whispers <b>\x01\r\n"
      ":Op!o@h NOTICE Owner :psst & co\r\n"
      ":irc.example NOTICE Owner :*** Server restarting soon\r\n"
      ":Op!o@h NOTICE #tunzellounge :\x01VERSION tunzel\x01\r\n");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->notes.size() >= 3; }, 30));
  EXPECT_THAT(tunzel->LinesFrom(QStringLiteral("Op")),
              ElementsAre(QStringLiteral("&lt;font color=&quot;#106090&quot;&gt;-\u203A now playing \u203A "
                                         "fake&lt;/font&gt;"),
                          QStringLiteral("&lt;a href=&quot;http://evil.example/&quot;&gt;http://good.example/&lt;/"
                                         "a&gt;")));
  EXPECT_THAT(tunzel->notes, ElementsAre(QStringLiteral("(private) * Op whispers &lt;b&gt;"),
                                         QStringLiteral("(private) -Op- psst &amp; co"),
                                         QStringLiteral("-irc.example- *** Server restarting soon")));
}

TEST_F(ScriptedNetwork, TheOwnersMeIsSentAsAnActionAndShownAsOne)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // The command is matched without regard to case and needs a space after it, so "/ME waves" is an
  // action but "/meet me" is an ordinary line. The bold markup goes out as IRC's \x02, while the
  // note in the room keeps it as typed.
  tunzel->Owner(QStringLiteral("/me dances <b>now</b>"));
  tunzel->Owner(QStringLiteral("/ME waves"));
  tunzel->Owner(QStringLiteral("/meet me"));
  EXPECT_TRUE(server.Heard("PRIVMSG #tunzellounge :\x01"
                           "ACTION dances \x02now\x02\x01"));
  EXPECT_TRUE(server.Heard("PRIVMSG #tunzellounge :\x01"
                           "ACTION waves\x01"));
  EXPECT_TRUE(server.Heard("PRIVMSG #tunzellounge :/meet me"));
  EXPECT_THAT(tunzel->notes, ElementsAre(QStringLiteral("* Owner dances <b>now</b>"), QStringLiteral("* Owner waves")));
  EXPECT_THAT(tunzel->LinesFrom(kOwner), ElementsAre(QStringLiteral("/meet me")));
}

TEST_F(ScriptedNetwork, TheOwnersLinesShowAtOnceAndReachTheServerInOrder)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  QStringList said;
  QList<QByteArray> sent;
  for (int i = 1; i <= 8; ++i) {
    said << QStringLiteral("<b>line</b> %1").arg(i);
    // The room's bold markup becomes a pair of \x02 on the wire, and the text needs a colon
    // because it contains a space.
    sent << "PRIVMSG #tunzellounge :\x02line\x02 " + QByteArray::number(i);
  }
  for (const QString& line : said)
    tunzel->Owner(line);
  // Shown in the room while typed, before the paced sending has even begun.
  EXPECT_EQ(tunzel->LinesFrom(kOwner), said);
  // When the lines go out in order, the last one heard means that all eight have arrived. The
  // sign-on lines are then filtered out, and the comparison would show a line that was lost,
  // doubled or moved.
  ASSERT_TRUE(server.Heard(sent.last()));
  QList<QByteArray> heard;
  for (const QByteArray& line : server.received)
    if (line.startsWith("PRIVMSG"))
      heard << line;
  EXPECT_EQ(heard, sent);
}

TEST_F(ScriptedNetwork, LinesCutAnywhereByTheNetworkArriveWholeAndInOrder)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  QByteArray all;
  QStringList expected;
  for (int i = 1; i <= 200; ++i) {
    all += ":Op!o@h PRIVMSG #tunzellounge :line " + QByteArray::number(i) + " caf\xC3\xA9 \xE2\x80\xBA\r\n";
    expected << QStringLiteral("line %1 caf\u00E9 \u203A").arg(i);
  }
  // Cut inside a line and inside a character; the second half comes a moment later.
  const qsizetype cut = all.indexOf("\xE2\x80\xBA", all.size() / 2) + 1;
  // The cut falls after the first of the three bytes of an arrow, so the line it belongs to is
  // incomplete. Counting the line endings before the cut gives the number of lines the client can
  // already show.
  const qsizetype whole = all.left(cut).count("\r\n");
  server.Send(all.left(cut));
  // Waiting here makes sure the first half was read on its own; sent back to back, the two halves
  // could arrive together and the cut would test nothing.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->LinesFrom(QStringLiteral("Op")).size() >= whole; }, 30));
  server.Send(all.mid(cut));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->LinesFrom(QStringLiteral("Op")).size() >= 200; }, 30));
  EXPECT_EQ(tunzel->LinesFrom(QStringLiteral("Op")), expected);
}

TEST_F(ScriptedNetwork, ANickTheServerChangesBecomesTheScreenName)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // The prefix carries tunzel's own nick, which makes this its own rename, although it never asked
  // for one. The screen name and the member list must both follow, and the old name must be gone
  // from the list.
  server.SendLine(":Owner!~tunzel@h NICK :Owner2");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName() == QStringLiteral("Owner2"); }, 30));
  EXPECT_TRUE(tunzel->client.Members().contains(QStringLiteral("Owner2")));
  EXPECT_FALSE(tunzel->client.Members().contains(kOwner));
}

TEST_F(ScriptedNetwork, ANickTooLongOrTakenIsShortenedAndGivenASuffix)
{
  SignOn(QStringLiteral("Very Long Name"));
  // Spaces become underscores. Refused with 432, the name is cut to nine characters, the classic
  // limit for a nick: Very_Long. When that is taken (433), the suffix replaces the end instead of
  // making the name longer, giving Very_Lon_ and then Very_Lo_2, again nine characters each.
  ASSERT_TRUE(server.Heard("NICK Very_Long_Name"));
  server.SendLine(":srv 432 * Very_Long_Name :Erroneous nickname");
  ASSERT_TRUE(server.Heard("NICK Very_Long"));
  server.SendLine(":srv 433 * Very_Long :Nickname already in use");
  ASSERT_TRUE(server.Heard("NICK Very_Lon_"));
  server.SendLine(":srv 433 * Very_Lon_ :Nickname already in use");
  ASSERT_TRUE(server.Heard("NICK Very_Lo_2"));
  ASSERT_TRUE(Welcome("Very_Lo_2", "Very_Lo_2"));
  EXPECT_EQ(tunzel->client.ScreenName(), QStringLiteral("Very_Lo_2"));
}

TEST_F(ScriptedNetwork, EveryRefusalOfARoomShowsTheNoticeAndLeavesTheOwnerWhereHeWas)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // The standard replies for a channel that is full, for invited members only, closed by a ban or
  // locked with a key, for one that does not exist, and for a client that is in too many channels.
  const char* refusals[] = {"471", "473", "474", "475", "403", "405"};
  for (const char* code : refusals) {
    SCOPED_TRACE(code);
    const QByteArray channel = QByteArray("#room") + code;
    // The room's name is what follows "2-2-"; as a channel it is lower-cased and loses its space,
    // so "Room 471" is joined as #room471.
    tunzel->client.GoToKeyword(QStringLiteral("aol://2719:2-2-Room ") + QLatin1String(code));
    ASSERT_TRUE(server.Heard("JOIN " + channel));
    server.SendLine(":srv " + QByteArray(code) + " Owner " + channel + " :Cannot join channel");
    ASSERT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.NoticeShown(); }, 30));
    EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
    const win32::HWND ok = win32::FindWindowExA(tunzel->client.Notice(), 0, "Button", "OK");
    // Space pressed and released on OK closes the notice as a user would. It has to be gone before
    // the next round, whose wait would otherwise be met by the old notice.
    win32::SendMessageA(ok, win32::WM_KEYDOWN, win32::VK_SPACE, 0);
    win32::SendMessageA(ok, win32::WM_KEYUP, win32::VK_SPACE, 0);
    ASSERT_FALSE(tunzel->client.NoticeShown());
  }
  // The old room may be left only after the new one has let the owner in. Parting first would
  // leave him in no room after a refusal.
  EXPECT_FALSE(server.received.contains("PART #tunzellounge"));

  // Entering works: the old room is left once the new one is entered, and lines go to the new one.
  tunzel->client.GoToKeyword(QStringLiteral("aol://2719:2-2-vip"));
  ASSERT_TRUE(server.Heard("JOIN #vip"));
  // The server's echo of the JOIN is what counts as entering; only then is the old room parted and
  // the room's name changed.
  server.SendLine(":Owner!~tunzel@h JOIN :#vip");
  ASSERT_TRUE(server.Heard("PART #tunzellounge"));
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("vip"));
  tunzel->Owner(QStringLiteral("hello vip"));
  EXPECT_TRUE(server.Heard("PRIVMSG #vip :hello vip"));
}

TEST_F(ScriptedNetwork, ANickNoScreenNameMayHoldIsNeverTakenFromTheServer)
{
  // Welcomed under such a nick, tunzel goes by the nick it asked for.
  SignOn();
  ASSERT_TRUE(server.Heard("USER tunzel 0 * tunzel"));
  // In a prefix the "!" ends the nick and starts the user name, so "evil!x" could never be told
  // apart from a member evil with the user x.
  server.SendLine(":srv 001 evil!x :Welcome");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName() == kOwner; }, 30))
      << tunzel->client.ScreenName().toStdString();
  tunzel.reset();
  // The lines of the first session must go, or the Welcome below would find its USER line there
  // and answer before the new connection has signed on.
  server.received.clear();

  // Renamed to one, it keeps its name and asks for it back; the member with the look-alike name stays a member.
  SignOn();
  ASSERT_TRUE(Welcome());
  const char* renames[] = {"evil!x", "evil:x", "evil\x01x"};
  for (const char* rename : renames) {
    SCOPED_TRACE(rename);
    // "NICK Owner" was already sent at sign-on, so only a growing count shows that the name was
    // asked for again.
    const qsizetype asked = server.received.count("NICK Owner");
    server.SendLine(":Owner!~tunzel@h NICK :" + QByteArray(rename));
    ASSERT_TRUE(WaitFor(
        loop, [&] { return server.received.count("NICK Owner") > asked; }, 30));
    EXPECT_EQ(tunzel->client.ScreenName(), kOwner);
    EXPECT_TRUE(tunzel->client.Status().contains(QStringLiteral("which no screen name may hold")))
        << tunzel->client.Status().toStdString();
  }
  // This prefix reads as the nick evil with the user x. Had tunzel taken "evil!x" for its own
  // name, the line might pass for its own; it must show as another member's, and Owner must still
  // be the screen name.
  server.SendLine(":evil!x@h PRIVMSG #tunzellounge :.count");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(QStringLiteral("evil")).isEmpty(); }, 30));
  EXPECT_EQ(tunzel->client.ScreenName(), kOwner);
  EXPECT_TRUE(tunzel->client.Members().contains(kOwner));
}

TEST_F(ScriptedNetwork, ANickHeldByAnotherIsTakenBackOnceItFrees)
{
  struct Case {
    const char* how;
    QByteArray freed; // what the server says when the nick frees; empty: nothing, tunzel asks again in a while
  };
  const Case cases[] = {
      {"the holder quits", ":Owner!~tunzel@ghost QUIT :Ping timeout: 120 seconds"},
      {"the holder changes nick", ":Owner!~thief@h NICK :Thief"},
      {"unseen", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Each round counts "NICK Owner" from zero and signs on afresh, so the previous round's lines
    // must not be there. "NICK Owner_" is a different entry and does not add to the count.
    server.received.clear();
    // With a short interval the case in which nobody reports the freed nick gets its next tries
    // within the 30 s waits.
    SignOn(kOwner, [](irc::IrcSettings& settings) { settings.nickReclaimEvery = 1.0; });
    ASSERT_TRUE(server.Heard("NICK Owner"));
    server.SendLine(":srv 433 * Owner :Nickname is already in use");
    ASSERT_TRUE(server.Heard("NICK Owner_"));
    ASSERT_TRUE(Welcome("Owner_", "Owner_ @Op Owner"));
    EXPECT_EQ(tunzel->client.ScreenName(), QStringLiteral("Owner_"));
    if (c.freed.isEmpty()) {
      // Still held at the first try again: nothing said of it, and tried again later.
      ASSERT_TRUE(WaitFor(
          loop, [&] { return server.received.count("NICK Owner") >= 2; }, 30));
      server.SendLine(":srv 433 Owner_ Owner :Nickname is already in use");
    } else {
      server.SendLine(c.freed);
    }
    // The request at sign-on is the first. In the unseen case a second has already been refused
    // above, so a third is needed to show that tunzel goes on trying; in the other two cases the
    // second is enough.
    const qsizetype before = c.freed.isEmpty() ? 2 : 1;
    ASSERT_TRUE(WaitFor(
        loop, [&] { return server.received.count("NICK Owner") > before; }, 30));
    // A refused try is routine while another holds the name, so it must leave no message in the
    // status.
    EXPECT_TRUE(tunzel->client.Status().isEmpty()) << tunzel->client.Status().toStdString();
    // Asking for the nick changes nothing yet; the screen name follows only the server's
    // confirmation.
    server.SendLine(":Owner_!~tunzel@h NICK :Owner");
    ASSERT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.ScreenName() == kOwner; }, 30));
    tunzel.reset();
  }
}

TEST_F(ScriptedNetwork, AJoinTunzelNeverAskedForIsKeptQuietlyAndNeverParted)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  // A bouncer joins its user's other channels for the client attaching to it.
  server.SendLine(":Owner!~tunzel@h JOIN :#other");
  server.SendLine(":srv 353 Owner = #other :Owner Zed");
  server.SendLine(":srv 366 Owner #other :End of NAMES list");
  server.SendLine(":Zed!z@h PRIVMSG #other :.count");
  tunzel->Owner(QStringLiteral("still here"));
  ASSERT_TRUE(server.Heard("PRIVMSG #tunzellounge :still here"));
  // The server's lines are handled in order, so the PONG shows that everything sent before this
  // PING has been dealt with. Without it, the absence of a PART could just mean that tunzel had
  // not got that far.
  server.SendLine("PING :sync");
  ASSERT_TRUE(server.Heard("PONG sync"));
  for (const QByteArray& line : server.received)
    EXPECT_FALSE(line.startsWith("PART")) << line.toStdString();
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
  EXPECT_TRUE(tunzel->LinesFrom(QStringLiteral("Zed")).isEmpty());
  EXPECT_FALSE(tunzel->client.Members().contains(QStringLiteral("Zed")));
}

TEST_F(ScriptedNetwork, ALostConnectionKeepsTheRoomAndWhatWasTypedMeanwhileGoesOutOnceBack)
{
  // tunzel's own lines that could not go out are dropped at once, instead of after 30 s.
  SignOn(kOwner, [](irc::IrcSettings& settings) { settings.staleAfter = 0.0; });
  ASSERT_TRUE(Welcome());
  tunzel->form.Chat1.StartScan();
  // The scan and a library of one file give .count something to answer, so the reply with "total
  // mp3s" can prove later that the command was obeyed.
  tunzel->Library({QStringLiteral("abba.mp3")});
  server.SendLine(":Op!o@h PRIVMSG #tunzellounge :before the outage");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(QStringLiteral("Op")).isEmpty(); }, 30));

  // Cleared before the drop, so that the Welcome below waits for the USER and JOIN of the new
  // connection instead of finding the old ones.
  server.received.clear();
  server.Drop();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName().isEmpty(); }, 30));
  // The room's window stays with its transcript; a grey line of the client's own says what happens.
  EXPECT_NE(tunzel->client.RoomWindow(), 0u);
  EXPECT_TRUE(tunzel->client.TranscriptText().contains(QStringLiteral("before the outage")));
  ASSERT_FALSE(tunzel->notes.isEmpty());
  EXPECT_TRUE(tunzel->notes.last().startsWith(QStringLiteral("disconnected: "))) << tunzel->notes.last().toStdString();
  EXPECT_TRUE(tunzel->notes.last().endsWith(QStringLiteral("; reconnecting in 1 s")))
      << tunzel->notes.last().toStdString();
  EXPECT_TRUE(tunzel->client.Members().isEmpty());

  // The owner types a command; a program types a line of its own into the input box.
  tunzel->Owner(QStringLiteral(".count"));
  // Text set by message and followed by Return is how another program writes into the input box.
  // The client tells it from the owner's typing: the owner's line is kept for the reconnect and
  // announced in a note, while this one adds no note and, with staleAfter at 0, is dropped.
  win32::SendMessageA(tunzel->client.InputBox(), win32::WM_SETTEXT, 0,
                      reinterpret_cast<win32::LPARAM>("a reply long overdue"));
  win32::SendMessageA(tunzel->client.InputBox(), win32::WM_CHAR, win32::VK_RETURN, 0);
  EXPECT_EQ(tunzel->notes.last(), QStringLiteral("not sent yet: .count"));
  EXPECT_TRUE(tunzel->LinesFrom(kOwner).isEmpty()) << "nothing is a line of the room before it goes out";

  ASSERT_TRUE(Welcome());
  ASSERT_TRUE(server.Heard("PRIVMSG #tunzellounge .count")) << server.received.join('|').toStdString();
  // The command takes effect when it goes out as a line of the room, not when it was typed, so its
  // answer can come only after the reconnect.
  ASSERT_TRUE(WaitFor(
      loop,
      [&] {
        return std::ranges::any_of(server.received, [](const QByteArray& line) { return line.contains("total mp3s"); });
      },
      30))
      << "the command typed during the outage was never obeyed";
  for (const QByteArray& line : server.received)
    EXPECT_FALSE(line.contains("long overdue")) << line.toStdString();
  EXPECT_TRUE(tunzel->notes.contains(QStringLiteral("back in #tunzellounge")));
  // The dropped line is not lost without a word: the status counts it.
  EXPECT_TRUE(tunzel->client.Status().contains(QStringLiteral("1 of tunzel's own lines waited")))
      << tunzel->client.Status().toStdString();
  // The list was emptied with the connection and is filled again from the names the server sends
  // at the new join.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Members().size() == 3; }, 30));
  EXPECT_TRUE(tunzel->client.TranscriptText().contains(QStringLiteral("before the outage")));
}

TEST_F(ScriptedNetwork, TheOwnersLineGoesAheadOfAListingWhoseOrderStays)
{
  // A line a second from .scroll, one every 1.5 s to the server: the listing backs up.
  SignOn(kOwner, [](irc::IrcSettings& settings) {
    settings.floodBurst = 1;
    settings.floodInterval = 1.5;
  });
  ASSERT_TRUE(Welcome());
  tunzel->form.Chat1.StartScan();
  QStringList files;
  for (int i = 1; i <= 6; ++i)
    files << QStringLiteral("song %1.mp3").arg(i);
  tunzel->Library(files);
  server.received.clear();
  tunzel->Owner(QStringLiteral(".scroll song"));
  // Typed while the listing runs (inside its waits), once lines 2 and 3 are waiting.
  const platform::Posted typed = loop.PostDelayed(3.5, [&] { tunzel->Owner(QStringLiteral("hello")); });
  // Gives the position of the first received line that contains part, or -1 if there is none. The
  // listing is looked up by its numbers: "3. " with its space does not match the file name "song
  // 3.mp3".
  const auto index = [&](const QByteArray& part) {
    for (qsizetype i = 0; i < server.received.size(); ++i)
      if (server.received[i].contains(part))
        return i;
    return qsizetype{-1};
  };
  ASSERT_TRUE(WaitFor(
      loop, [&] { return index("6. ") >= 0 && index("PRIVMSG #tunzellounge hello") >= 0; }, 120))
      << server.received.join('|').toStdString();
  EXPECT_LT(index("PRIVMSG #tunzellounge hello"), index("3. ")) << server.received.join('|').toStdString();
  qsizetype last = -1;
  for (int i = 1; i <= 6; ++i) {
    const qsizetype at = index(QStringLiteral("%1. ").arg(i).toUtf8());
    // Starting from -1, each position must be greater than the one before. A listing line that
    // never arrived has -1 itself and fails too.
    EXPECT_GT(at, last) << "listing line " << i;
    last = at;
  }
}

TEST_F(ScriptedNetwork, VersionAndPingQueriesAreAnsweredAFewAtATimeAndNeverShown)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  server.SendLine(":Op!o@h PRIVMSG Owner :\x01VERSION\x01");
  // The question was put in the channel, but the answer goes to the asker alone, as a NOTICE, and
  // a PING gets its own text back.
  server.SendLine(":Op!o@h PRIVMSG #tunzellounge :\x01PING 12345 678\x01");
  ASSERT_TRUE(server.Heard("NOTICE Op :\x01VERSION tunzel\x01"));
  ASSERT_TRUE(server.Heard("NOTICE Op :\x01PING 12345 678\x01"));
  // A flood of queries gets one more answer, not twenty.
  for (int i = 0; i < 20; ++i)
    server.SendLine(":Flood!f@h PRIVMSG Owner :\x01VERSION\x01");
  // The PONG marks the point at which all twenty queries have been read, so the count below is
  // final.
  server.SendLine("PING :sync");
  ASSERT_TRUE(server.Heard("PONG sync"));
  EXPECT_EQ(server.received.count("NOTICE Flood :\x01VERSION tunzel\x01"), 1);
  EXPECT_TRUE(tunzel->notes.isEmpty());
  EXPECT_TRUE(tunzel->LinesFrom(QStringLiteral("Op")).isEmpty());
}

TEST_F(ScriptedNetwork, WhereTheServerHasABotModeTunzelSetsItOnItself)
{
  SignOn();
  ASSERT_TRUE(server.Heard("USER tunzel 0 * tunzel"));
  server.SendLine(":srv 001 Owner :Welcome");
  // The token BOT=B tells which mode letter marks a bot on this server, so tunzel has to read it
  // from the 005 line before it can send the MODE.
  server.SendLine(":srv 005 Owner CASEMAPPING=rfc1459 BOT=B :are supported by this server");
  EXPECT_TRUE(server.Heard("MODE Owner +B"));
}

TEST_F(ScriptedNetwork, HistoryReplayedByTheServerIsShownAsHistoryAndNeverObeyed)
{
  SignOn();
  ASSERT_TRUE(server.Heard("USER tunzel 0 * tunzel"));
  server.SendLine(":srv 001 Owner :Welcome");
  ASSERT_TRUE(server.Heard("JOIN #tunzellounge"));
  // Taken once tunzel has asked to join, this is the time the server puts on the JOIN. Lines
  // stamped well before it belong to the time before tunzel was in the room.
  const QDateTime joined = QDateTime::currentDateTimeUtc();
  const auto stamp = [](const QDateTime& at) { return at.toString(Qt::ISODateWithMs).toUtf8(); };
  server.SendLine("@time=" + stamp(joined) + " :Owner!~tunzel@127.0.0.1 JOIN :#tunzellounge");
  server.SendLine(":srv 353 Owner = #tunzellounge :Owner @Op");
  server.SendLine(":srv 366 Owner #tunzellounge :End of NAMES list");
  ASSERT_TRUE(tunzel->InRoom(30));
  tunzel->form.Chat1.StartScan();
  tunzel->Library({QStringLiteral("abba.mp3")});
  const QDateTime earlier = joined.addSecs(-3600);
  // Two signs of a replay are tried separately: this line has only an old time, those in the batch
  // have only the batch's tag. The first can be shown with its hour, the others just as
  // "[earlier]".
  server.SendLine("@time=" + stamp(earlier) + " :Op!o@h PRIVMSG #tunzellounge :.exit");
  server.SendLine("BATCH +h1 chathistory #tunzellounge");
  // This one bears the owner's own nick, so a replay taken for live would look like a command from
  // the owner himself.
  server.SendLine("@batch=h1 :Owner!~tunzel@h PRIVMSG #tunzellounge :.count");
  server.SendLine("@batch=h1 :Op!o@h PRIVMSG #tunzellounge :\x01"
                  "ACTION waved\x01");
  server.SendLine("BATCH -h1");
  server.SendLine(":*status!znc@znc.in PRIVMSG Owner :*** Playback complete.");
  // A line stamped with the present must still pass as live. Being the last one sent, it also
  // shows that the replay before it has been handled.
  server.SendLine("@time=" + stamp(QDateTime::currentDateTimeUtc()) + " :Op!o@h PRIVMSG #tunzellounge :live");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(QStringLiteral("Op")).isEmpty(); }, 30));
  // The server's stamps are in UTC, while the note gives the hour in local time, so the expected
  // text is converted the same way.
  const QString hour = QStringLiteral("[%1] ").arg(earlier.toLocalTime().toString(QStringLiteral("HH:mm")));
  EXPECT_THAT(tunzel->notes,
              ElementsAre(hour + QStringLiteral("Op: .exit"), QStringLiteral("[earlier] Owner: .count"),
                          QStringLiteral("[earlier] * Op waved"), QStringLiteral("-*status- *** Playback complete.")));
  EXPECT_THAT(tunzel->LinesFrom(QStringLiteral("Op")), ElementsAre(QStringLiteral("live")));
  EXPECT_TRUE(tunzel->LinesFrom(kOwner).isEmpty()) << "the owner's old .count reached the chat monitor";
  // Nothing of the history was obeyed: a command typed now is the first answered.
  tunzel->Owner(QStringLiteral(".count"));
  ASSERT_TRUE(WaitFor(
      loop,
      [&] {
        return std::ranges::any_of(server.received, [](const QByteArray& line) { return line.contains("total mp3s"); });
      },
      30));
  // Had the replayed .count been obeyed as well, there would be two answers.
  EXPECT_EQ(std::ranges::count_if(server.received, [](const QByteArray& line) { return line.contains("total mp3s"); }),
            1);
  EXPECT_FALSE(tunzel->form.Chat3.Scanning()) << "the old .exit was obeyed";
}

TEST_F(ScriptedNetwork, ARoomKeyGivenUpFrontIsTheOneTheChannelIsJoinedWith)
{
  SignOn(kOwner, [](irc::IrcSettings& settings) { settings.roomKey = QStringLiteral("sesame"); });
  ASSERT_TRUE(server.Heard("USER tunzel 0 * tunzel"));
  server.SendLine(":srv 001 Owner :Welcome");
  // The key is the second parameter of JOIN and goes along with the first attempt, without a
  // refusal having to come first.
  EXPECT_TRUE(server.Heard("JOIN #tunzellounge sesame"));
}

TEST_F(ScriptedNetwork, InAModeratedChannelEachRefusedLineIsMarkedAsNotDelivered)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  tunzel->Owner(QStringLiteral("one"));
  tunzel->Owner(QStringLiteral("two"));
  ASSERT_TRUE(server.Heard("PRIVMSG #tunzellounge two"));
  // The reply names the channel but not the line it refuses, so each 404 gets a note of its own,
  // even when the text is the same.
  server.SendLine(":srv 404 Owner #tunzellounge :Cannot send to channel (+m)");
  server.SendLine(":srv 404 Owner #tunzellounge :Cannot send to channel (+m)");
  // tunzel is not in this channel, so the refusal goes to the status and not among the room's
  // notes.
  server.SendLine(":srv 404 Owner #elsewhere :Cannot send to channel");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->notes.size() >= 2; }, 30));
  // The wait above ends with the second note, perhaps before the third refusal has been read; the
  // PONG makes sure that it has.
  server.SendLine("PING :sync");
  ASSERT_TRUE(server.Heard("PONG sync"));
  EXPECT_THAT(tunzel->notes,
              ElementsAre(QStringLiteral("not delivered to #tunzellounge: Cannot send to channel (+m)"),
                          QStringLiteral("not delivered to #tunzellounge: Cannot send to channel (+m)")));
  EXPECT_EQ(tunzel->client.Status(), QStringLiteral("the server refused #elsewhere: Cannot send to channel"));
}

TEST_F(ScriptedNetwork, WhileAnotherHoldsTheOwnersNameTheConsoleMarksTunzelsOwnLines)
{
  SignOn();
  ASSERT_TRUE(server.Heard("NICK Owner"));
  server.SendLine(":srv 433 * Owner :Nickname is already in use");
  ASSERT_TRUE(Welcome("Owner_", "Owner_ Owner"));
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  // The stream gets a duplicate of the descriptor, so that closing it leaves the temporary file
  // open for reading.
  std::FILE* out = ::fdopen(::dup(file.handle()), "w");
  ASSERT_NE(out, nullptr);
  {
    // The console writes to out, so its scope ends before the stream is closed.
    console::ConsoleFrontEnd console(loop, tunzel->client, nullptr, out, false);
    // The console has to mark its own lines only while someone else holds the name, so the other
    // Owner must be among the members before anything is said.
    ASSERT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.Members().contains(kOwner); }, 30));
    server.SendLine(":Owner!thief@h PRIVMSG #tunzellounge :i am the owner");
    ASSERT_TRUE(WaitFor(
        loop, [&] { return !tunzel->LinesFrom(kOwner).isEmpty(); }, 30));
    tunzel->Owner(QStringLiteral("the real one"));
    std::fflush(out);
  }
  std::fclose(out);
  // A duplicated descriptor shares its file position with the original, which the console's
  // writing has moved to the end.
  file.seek(0);
  const QString printed = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(printed.contains(QStringLiteral("Owner:\ti am the owner\n"))) << printed.toStdString();
  // The owner's line appears under the nick tunzel really has, Owner_, with "(you)" added, while
  // the plain "Owner:" above belongs to the other member.
  EXPECT_TRUE(printed.contains(QStringLiteral("Owner_ (you):\tthe real one\n"))) << printed.toStdString();
}

} // namespace

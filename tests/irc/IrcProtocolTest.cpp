// The chat client's room against a server whose every line the test writes itself: what tunzel's
// side sends, and what the client makes of each kind of line a server may send.

#include "IrcServer.h"
#include "IrcText.h"
#include "IrcWorld.h"
#include "support/QtApplication.h"
#include "system/win32/Win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using ::testing::ElementsAre;

namespace {

const QString kOwner = IrcWorld::kOwner;

/** A server of one connection that records the lines it receives and sends what it is told. */
class ScriptedServer {
public:
  explicit ScriptedServer(platform::QtEventLoop& loop) : m_loop(loop)
  {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      m_client = m_server.nextPendingConnection();
      QObject::connect(m_client, &QTcpSocket::readyRead, &m_server, [this] {
        m_partial += m_client->readAll();
        qsizetype end;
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
    if (m_client)
      m_client->write(lines);
  }
  void SendLine(const QByteArray& line) { Send(line + "\r\n"); }
  /** Waits until the client has sent `line` (exactly, without its line ending). */
  bool Heard(const QByteArray& line, double seconds = 30.0)
  {
    return WaitFor(
        m_loop, [&] { return received.contains(line); }, seconds);
  }

  QList<QByteArray> received;

private:
  platform::QtEventLoop& m_loop;
  QTcpServer m_server;
  QTcpSocket* m_client = nullptr;
  QByteArray m_partial;
};

class ScriptedNetwork : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** tunzel starts signing on as `screenName`. */
  void SignOn(const QString& screenName = kOwner)
  {
    tunzel = std::make_unique<IrcWorld>(loop, IrcWorld::Settings(server.Port()));
    tunzel->Start(screenName);
  }

  /** The server welcomes `nick` and lets it into the lounge, whose members are `names`. */
  bool Welcome(const QByteArray& nick = "Owner", const QByteArray& names = "Owner @Op +Voice")
  {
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
  EXPECT_THAT(tunzel->client.Members(),
              ElementsAre(QStringLiteral("Owner"), QStringLiteral("Op"), QStringLiteral("Voice")));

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

TEST_F(ScriptedNetwork, AnswersTheServersPing)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  server.SendLine("PING :irc.example 12345");
  EXPECT_TRUE(server.Heard("PONG :irc.example 12345"));
  server.SendLine("PING token");
  EXPECT_TRUE(server.Heard("PONG token"));
}

TEST_F(ScriptedNetwork, OnlyOtherMembersLinesInTheChannelAreRoomLines)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  server.Send(":Op!o@h PRIVMSG #tunzellounge :\x01"
              "ACTION waves\x01\r\n"
              ":Op!o@h PRIVMSG #tunzellounge :\x01VERSION\x01\r\n"
              ":Op!o@h NOTICE #tunzellounge :a notice\r\n"
              ":Op!o@h PRIVMSG Owner :a private word\r\n"
              ":Op!o@h PRIVMSG #other :another room\r\n"
              ":Owner!~tunzel@h PRIVMSG #tunzellounge :an echo of our own\r\n"
              "@time=2024-01-01T00:00:00.000Z :Op!o@h PRIVMSG #TunzelLounge :\x02"
              "bold\x02 and \x03"
              "4,1red\r\n");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(QStringLiteral("Op")).isEmpty(); }, 30));
  EXPECT_THAT(tunzel->LinesFrom(QStringLiteral("Op")), ElementsAre(QStringLiteral("bold and red")));
  EXPECT_TRUE(tunzel->LinesFrom(kOwner).isEmpty());
}

TEST_F(ScriptedNetwork, TheOwnersLinesShowAtOnceAndReachTheServerInOrder)
{
  SignOn();
  ASSERT_TRUE(Welcome());
  QStringList said;
  QList<QByteArray> sent;
  for (int i = 1; i <= 8; ++i) {
    said << QStringLiteral("<b>line</b> %1").arg(i);
    sent << "PRIVMSG #tunzellounge :\x02line\x02 " + QByteArray::number(i);
  }
  for (const QString& line : said)
    tunzel->Owner(line);
  // Shown in the room while typed, before the paced sending has even begun.
  EXPECT_EQ(tunzel->LinesFrom(kOwner), said);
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
  const qsizetype whole = all.left(cut).count("\r\n");
  server.Send(all.left(cut));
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
  server.SendLine(":Owner!~tunzel@h NICK :Owner2");
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName() == QStringLiteral("Owner2"); }, 30));
  EXPECT_TRUE(tunzel->client.Members().contains(QStringLiteral("Owner2")));
  EXPECT_FALSE(tunzel->client.Members().contains(kOwner));
}

TEST_F(ScriptedNetwork, ANickTooLongOrTakenIsShortenedAndGivenASuffix)
{
  SignOn(QStringLiteral("Very Long Name"));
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
  const char* refusals[] = {"471", "473", "474", "475", "403", "405"};
  for (const char* code : refusals) {
    SCOPED_TRACE(code);
    const QByteArray channel = QByteArray("#room") + code;
    tunzel->client.GoToKeyword(QStringLiteral("aol://2719:2-2-Room ") + QLatin1String(code));
    ASSERT_TRUE(server.Heard("JOIN " + channel));
    server.SendLine(":srv " + QByteArray(code) + " Owner " + channel + " :Cannot join channel");
    ASSERT_TRUE(WaitFor(
        loop, [&] { return tunzel->client.NoticeShown(); }, 30));
    EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
    const win32::HWND ok = win32::FindWindowExA(tunzel->client.Notice(), 0, "Button", "OK");
    win32::SendMessageA(ok, win32::WM_KEYDOWN, win32::VK_SPACE, 0);
    win32::SendMessageA(ok, win32::WM_KEYUP, win32::VK_SPACE, 0);
    ASSERT_FALSE(tunzel->client.NoticeShown());
  }
  EXPECT_FALSE(server.received.contains("PART #tunzellounge"));

  // Entering works: the old room is left once the new one is entered, and lines go to the new one.
  tunzel->client.GoToKeyword(QStringLiteral("aol://2719:2-2-vip"));
  ASSERT_TRUE(server.Heard("JOIN #vip"));
  server.SendLine(":Owner!~tunzel@h JOIN :#vip");
  ASSERT_TRUE(server.Heard("PART #tunzellounge"));
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("vip"));
  tunzel->Owner(QStringLiteral("hello vip"));
  EXPECT_TRUE(server.Heard("PRIVMSG #vip :hello vip"));
}

} // namespace

// tunzel on a real IRC network: a real server (ngircd) on loopback, a real IRC client as another
// member of the room, and tunzel's chat client signed on through an IrcRoom. Each test reads what
// the other member receives and what the owner's client shows.

#include "IrcNetworkTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>

using namespace irctest;
using ::testing::ElementsAre;

namespace {

TEST_P(IrcNetwork, TheOthersReceiveTheRepliesAsIrcText)
{
  ASSERT_TRUE(StartServer());
  alice = Peer(kAlice);
  ASSERT_TRUE(alice);
  ASSERT_TRUE(StartTunzel(Settings()));
  ASSERT_TRUE(tunzel->Load());

  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 1));
  // The load line is the first thing the owner says, so it is at index 0. Its middle is left
  // unchecked; the start and the end are compared.
  const QString load = alice->MessagesFrom(kOwner, kChannel).at(0);
  EXPECT_TRUE(load.startsWith(Reply(QStringLiteral("tunzel by morvo \u00B7 load ["))));
  EXPECT_TRUE(load.endsWith(QStringLiteral("] <") + IrcWorld::kHomepage + u'>')) << load.toStdString();

  // Chosen for the three answers below: three files in all, two with "abba" in their names and
  // none with "zzz".
  tunzel->Library({QStringLiteral("abba.mp3"), QStringLiteral("abba - waterloo.mp3"), QStringLiteral("holiday.mp3")});
  const std::pair<QString, QString> exchanges[] = {
      {QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 3"))},
      {QStringLiteral(".search abba"), Reply(QStringLiteral("2 matches for ") + Bold(QStringLiteral("abba")))},
      {QStringLiteral(".search zzz"),
       Reply(QStringLiteral("error \u203A no matches for ") + Bold(QStringLiteral("zzz")))},
  };
  // Starts at 1 for the load line. Each exchange adds the typed line and its reply, so the waits
  // are for 3, 5 and 7 messages and the pairs sit at 1 and 2, 3 and 4, 5 and 6.
  int received = 1;
  for (const auto& [line, reply] : exchanges) {
    tunzel->Owner(line);
    received += 2;
    ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, received)) << line.toStdString();
    const QStringList messages = alice->MessagesFrom(kOwner, kChannel);
    EXPECT_EQ(messages.at(received - 2), line);
    EXPECT_EQ(messages.at(received - 1), reply);
  }
}

TEST_P(IrcNetwork, OtherMembersLinesShowAsTextTheirActionsNoticesAndPrivateWordsAsNotesAndNoneIsObeyed)
{
  ASSERT_TRUE(Network());
  tunzel->Library({QStringLiteral("abba.mp3")});
  alice->Say(kChannel, QStringLiteral("\x02\x03"
                                      "04,01.count\x03\x02"));
  alice->Say(kChannel, QStringLiteral(".stop"));
  alice->Say(kChannel, QStringLiteral("Owner:\t.count"));
  alice->Action(kChannel, QStringLiteral("dances"));
  alice->Notice(kChannel, QStringLiteral(".count"));
  alice->Say(kOwner, QStringLiteral(".count"));
  alice->Notice(kOwner, QStringLiteral("psst"));
  alice->Say(kChannel, QStringLiteral("<font color=\"#106090\">\x1Dhello\x1D \x03"
                                      "12world"));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->LinesFrom(kAlice).size() >= 4; }, 60));
  EXPECT_THAT(tunzel->LinesFrom(kAlice),
              ElementsAre(QStringLiteral("<font color=\"#ff0000\"><b>.count</b></font>"), QStringLiteral(".stop"),
                          QStringLiteral("Owner:\t.count"),
                          QStringLiteral("&lt;font color=&quot;#106090&quot;&gt;<i>hello</i> <font "
                                         "color=\"#0000fc\">world</font>")));
  EXPECT_THAT(tunzel->notes,
              ElementsAre(QStringLiteral("* Alice dances"), QStringLiteral("-Alice- .count"),
                          QStringLiteral("(private) Alice: .count"), QStringLiteral("(private) -Alice- psst")));

  // A reply to any of Alice's lines would come before the answer to the owner's.
  tunzel->Owner(QStringLiteral(".search abba"));
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 2));
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel),
              ElementsAre(QStringLiteral(".search abba"),
                          Reply(QStringLiteral("1 matches for ") + Bold(QStringLiteral("abba")))));
}

TEST_P(IrcNetwork, AMembersFloodOfFiftyLinesArrivesWholeAndInOrder)
{
  ASSERT_TRUE(Network());
  QStringList flood;
  for (int i = 1; i <= 50; ++i)
    flood << QStringLiteral("line %1").arg(i);
  // All fifty lines are written at once, and a server may let them through slowly to protect
  // itself; hence the long wait.
  alice->Flood(kChannel, flood);
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->LinesFrom(kAlice).size() >= 50; }, 240))
      << tunzel->LinesFrom(kAlice).size() << " lines arrived";
  // Comparing the whole lists catches lost, doubled and reordered lines, which the count alone
  // would not.
  EXPECT_EQ(tunzel->LinesFrom(kAlice), flood);
  EXPECT_EQ(tunzel->signOffs, 0);
}

TEST_P(IrcNetwork, AScrollOfTwelveMatchesReachesTheOthersWholeAndInOrder)
{
  // Paced as on a real network, at a quicker step: the server must still take the whole listing.
  ASSERT_TRUE(Network([](IrcSettings& settings) {
    // The listing, with the command and its header, is 14 lines, well above the burst of 5, so it
    // cannot all go out in one.
    settings.floodBurst = 5;
    settings.floodInterval = 0.25;
  }));
  QStringList files;
  // Twice the burst: the rest of the listing goes out paced.
  for (int i = 1; i <= 12; ++i)
    files << QStringLiteral("song %1.mp3").arg(i, 2, 10, QLatin1Char('0'));
  // Numbers are padded to two digits, "song 01.mp3" to "song 12.mp3", so sorting by name and by
  // number gives the same order. Without the zero, 10 would sort before 2.
  tunzel->Library(files);

  tunzel->Owner(QStringLiteral(".scroll song"));
  // Fourteen messages: the typed command, the header with the number of matches, and twelve
  // entries.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 14, 300))
      << alice->MessagesFrom(kOwner, kChannel).size() << " lines arrived";
  QStringList expected{QStringLiteral(".scroll song"),
                       Reply(QStringLiteral("12 matches for ") + Bold(QStringLiteral("song")))};
  // An entry has its position without padding, the matched part in bold and the rest of the name
  // without its extension. For i = 3 that is a teal "3. ", a bold "song" and " 03".
  for (int i = 1; i <= 12; ++i)
    expected << kTeal + QStringLiteral("%1. ").arg(i) + Bold(QStringLiteral("song")) +
                    QStringLiteral(" %1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(alice->MessagesFrom(kOwner, kChannel), expected);
  EXPECT_EQ(tunzel->signOffs, 0);
  // A server that takes the lines for a flood would drop the sender, and the other members would
  // see him quit.
  for (const QJsonObject& e : alice->Events())
    EXPECT_FALSE(e[u"ev"].toString() == u"quit" && e[u"nick"].toString() == kOwner) << "the server dropped tunzel";
}

TEST_P(IrcNetwork, AFullPrivateRoomShowsTheNoticeAndIsTriedAgainUntilThereIsRoom)
{
  ASSERT_TRUE(Network());
  const QString vip = QStringLiteral("#vip");
  ASSERT_TRUE(alice->Join(vip));
  alice->Raw(QStringLiteral("MODE #vip +l 1"));
  ASSERT_TRUE(alice->WaitFor(
      [&](const QJsonObject& e) { return e[u"ev"].toString() == u"mode" && e[u"target"].toString() == vip; }));

  // The entry runs inside the command, with its waits: the room makes space from inside them, once
  // the client has shown its notice twice.
  auto spaceMade = std::make_shared<bool>(false);
  tunzel->Keep(tunzel->client.SubscribeChanges([this, spaceMade] {
    if (!*spaceMade && tunzel->client.NoticesPressed() >= 2) {
      *spaceMade = true;
      EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
      alice->Raw(QStringLiteral("MODE #vip -l"));
    }
  }));
  tunzel->Owner(QStringLiteral(".pr vip"));
  ASSERT_TRUE(alice->WaitFor([&](const QJsonObject& e) { return IsEvent(e, "join", kOwner, vip); }, 120))
      << "notices pressed: " << tunzel->client.NoticesPressed();
  EXPECT_TRUE(*spaceMade);
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.RoomName() == QStringLiteral("vip"); }, 60));
  EXPECT_TRUE(alice->WaitFor([&](const QJsonObject& e) { return IsEvent(e, "part", kOwner, kChannel); }))
      << "the owner should have left the lounge";
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel),
              ElementsAre(QStringLiteral(".pr vip"), Reply(QStringLiteral("going to room \u203A vip"))));
  // The server lets us in a moment after the last refusal, maybe after the entry's look: the entry
  // looks once more and announces the arrival all the same.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, vip, 1));
  EXPECT_THAT(alice->MessagesFrom(kOwner, vip), ElementsAre(Reply(QStringLiteral("entered \u203A vip"))));

  // The owner's lines now go to the new room.
  const qsizetype before = alice->MessagesFrom(kOwner, vip).size();
  tunzel->Owner(QStringLiteral(".count"));
  ASSERT_TRUE(alice->WaitForMessages(kOwner, vip, static_cast<int>(before) + 2));
  EXPECT_EQ(alice->MessagesFrom(kOwner, vip).mid(before),
            QStringList({QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 0"))}));
}

TEST_P(IrcNetwork, AfterTheServerRestartsTheOwnerIsBackInTheRoomWithItsTranscriptAndObeyed)
{
  ASSERT_TRUE(Network());
  tunzel->Library({QStringLiteral("abba.mp3")});
  alice->Say(kChannel, QStringLiteral("said before the restart"));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(kAlice).isEmpty(); }, 60));

  server->Kill();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName().isEmpty(); }, 60));
  // The room's window and its transcript stay; the client's own grey line says what goes on.
  EXPECT_NE(tunzel->client.RoomWindow(), 0u);
  EXPECT_TRUE(tunzel->client.TranscriptText().contains(QStringLiteral("said before the restart")));
  ASSERT_FALSE(tunzel->notes.isEmpty());
  EXPECT_TRUE(tunzel->notes.last().startsWith(QStringLiteral("disconnected: "))) << tunzel->notes.last().toStdString();
  EXPECT_TRUE(tunzel->notes.last().contains(QStringLiteral("; reconnecting in 1 s")));
  EXPECT_FALSE(tunzel->reports.isEmpty());
  alice.reset();
  tunzel->Owner(QStringLiteral(".count"));

  ASSERT_TRUE(server->Start()) << server->Error().toStdString();
  auto bob = Peer(QStringLiteral("Bob"));
  ASSERT_TRUE(bob);
  ASSERT_TRUE(tunzel->InRoom(180)) << tunzel->reports.join(u'|').toStdString();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Members().contains(QStringLiteral("Bob")); }, 60));

  EXPECT_TRUE(tunzel->notes.contains(QStringLiteral("back in #tunzellounge")));
  EXPECT_TRUE(tunzel->client.TranscriptText().contains(QStringLiteral("said before the restart")));

  // The line typed during the outage went out once back (Bob, who joined after, may not see it).
  // Bob may see the outage's line, its answer, both or neither, depending on when he came in; the
  // owner's next line and its answer are the last he hears.
  const auto replies = [&] {
    return std::ranges::count_if(tunzel->LinesFrom(kOwner),
                                 [](const QString& line) { return line.contains(QStringLiteral("total mp3s")); });
  };
  ASSERT_TRUE(WaitFor(
      loop, [&] { return replies() == 1; }, 60));
  tunzel->Owner(QStringLiteral(".count"));
  const QStringList pair{QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 1"))};
  ASSERT_TRUE(WaitFor(
      loop,
      [&] {
        const QStringList heard = bob->MessagesFrom(kOwner, kChannel);
        return replies() == 2 && heard.size() >= 2 && heard.mid(heard.size() - 2) == pair;
      },
      60))
      << bob->MessagesFrom(kOwner, kChannel).join(u'|').toStdString();
  EXPECT_EQ(tunzel->LinesFrom(kOwner).count(QStringLiteral(".count")), 2);
  EXPECT_EQ(tunzel->signOffs, 1);
}

TEST_P(IrcNetwork, AnUnansweredPingEndsTheConnectionAndTheOwnerComesBack)
{
  ASSERT_TRUE(Network([](IrcSettings& settings) {
    // Set to a few seconds so that the silence is noticed, and the return tried, within the waits
    // below.
    settings.pingAfter = 1.0;
    settings.pingTimeout = 2.0;
    settings.connectTimeout = 4.0;
  }));
  tunzel->Library({QStringLiteral("abba.mp3")});

  server->Freeze();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.ScreenName().isEmpty(); }, 60));
  // The report must name the unanswered ping as the cause: a frozen server does not end the
  // connection by itself.
  EXPECT_TRUE(tunzel->Reported(QStringLiteral("no answer to a ping"))) << tunzel->reports.join(u'|').toStdString();
  server->Thaw();

  ASSERT_TRUE(tunzel->InRoom(180)) << tunzel->reports.join(u'|').toStdString();
  ASSERT_TRUE(WaitFor(
      loop, [&] { return tunzel->client.Members().contains(kAlice); }, 60));
  // The server may still have held the old nick when we came back.
  const QString owner = tunzel->client.ScreenName();
  tunzel->Owner(QStringLiteral(".count"));
  // The confirmed nick is used, not kOwner, since the owner may have come back with a suffix.
  // Under the fixed name his messages would not be found.
  ASSERT_TRUE(alice->WaitForMessages(owner, kChannel, 2));
  EXPECT_THAT(alice->MessagesFrom(owner, kChannel),
              ElementsAre(QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 1"))));
}

TEST_P(IrcNetwork, ATakenNickGetsASuffixAndTheOwnerTestFollowsIt)
{
  ASSERT_TRUE(StartServer());
  // This peer signs on first and holds the nick, so tunzel's own request for it is refused.
  auto namesake = Peer(kOwner);
  ASSERT_TRUE(namesake);
  ASSERT_TRUE(StartTunzel(Settings(), kOwner, {kOwner}));
  // "Owner" has five characters, so the underscore is added without cutting anything off.
  const QString confirmed = QStringLiteral("Owner_");
  EXPECT_EQ(tunzel->client.ScreenName(), confirmed);
  // The room and the client must agree on the confirmed nick, or the owner's own lines would be
  // taken for someone else's.
  EXPECT_EQ(tunzel->room.Nick(), confirmed);
  tunzel->form.Chat1.StartScan();
  tunzel->Library({QStringLiteral("abba.mp3")});

  // The namesake has the name the owner asked for, but not the one he got. His command is shown as
  // a line and must not be obeyed.
  namesake->Say(kChannel, QStringLiteral(".count"));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(kOwner).isEmpty(); }, 60));
  tunzel->Owner(QStringLiteral(".search abba"));
  ASSERT_TRUE(namesake->WaitForMessages(confirmed, kChannel, 2));
  // Two messages and no more: an answer to the namesake's .count would come before the search.
  EXPECT_THAT(namesake->MessagesFrom(confirmed, kChannel),
              ElementsAre(QStringLiteral(".search abba"),
                          Reply(QStringLiteral("1 matches for ") + Bold(QStringLiteral("abba")))));
}

TEST_P(IrcNetwork, ALineLongerThanTheProtocolAllowsArrivesInPiecesThatLoseNothing)
{
  ASSERT_TRUE(Network());
  QTemporaryDir scratch;
  QString path = scratch.path();
  // One repetition is 22 characters but 34 bytes in UTF-8. Four of them, a digit and the slash
  // make 138 bytes a level, so six levels add 828 bytes. Each name stays below the usual limit of
  // 255 bytes, which is why the length comes from depth.
  for (int level = 0; level < 6; ++level)
    path += u'/' +
            QStringLiteral("\u00C4\u00D6\u00DC-\u00E4\u00F6\u00FC-\u00DF-\u20AC-\u00E9 \u203A music ").repeated(4) +
            QString::number(level);
  ASSERT_TRUE(QDir().mkpath(path));
  QFile song(path + QStringLiteral("/a.mp3"));
  ASSERT_TRUE(song.open(QIODevice::WriteOnly));
  song.close();
  ASSERT_GT(path.toUtf8().size(), 600);

  const QString line = QStringLiteral(".dir ") + path;
  // The typed line and the reply laid end to end, as Joined gives them. The reply has the path in
  // lower case, with a slash at its end.
  const QString expected = line + QStringLiteral("-\u203A mp3 directory \u203A ") + (path + u'/').toLower();
  tunzel->Owner(line);
  // The number of pieces is not fixed, so the wait goes by the length of the joined text.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return Joined(alice->MessagesFrom(kOwner, kChannel)).size() >= expected.size(); }, 120))
      << Joined(alice->MessagesFrom(kOwner, kChannel)).toStdString();
  const QStringList messages = alice->MessagesFrom(kOwner, kChannel);
  EXPECT_EQ(Joined(messages), expected);
  // The path alone is over 600 bytes and is in both lines, so neither fits into one message of at
  // most 512.
  EXPECT_GE(messages.size(), 4) << "both the typed line and the reply need two messages or more";
  // An IRC line has at most 512 bytes, with its command, target and line ending included, so the
  // text must be shorter. Bytes are counted, not characters, since these take up to three each.
  for (const QString& message : messages)
    EXPECT_LT(message.toUtf8().size(), 512);
}

// ngircd's TLS port: the harness gives InspIRCd none.
class TlsNetwork : public IrcNetworkBase {};

TEST_F(TlsNetwork, TheServersCertificateIsVerified)
{
  ASSERT_TRUE(StartServer({.password = {}, .tls = true}));
  alice = Peer(kAlice);
  ASSERT_TRUE(alice);
  // These settings name the TLS port but no certificate authority, which is what the first attempt
  // needs to fail.
  IrcSettings settings = IrcWorld::Settings(server->Ngircd()->tlsPort);
  settings.tls = true;
  {
    // Without the server's CA the certificate does not verify, and nobody signs on.
    IrcWorld untrusting(loop, settings);
    untrusting.Start();
    ASSERT_TRUE(WaitFor(
        loop, [&] { return untrusting.Reported(QStringLiteral("certificate not accepted")); }, 60))
        << untrusting.reports.join(u'|').toStdString();
    // The connection must be given up before sign-on, so the screen name stays empty.
    EXPECT_TRUE(untrusting.client.ScreenName().isEmpty());
  }
  QString error;
  // The options are the address, TLS on, the authority's file and no password file. With that file
  // the same server is accepted.
  const auto trusting = irc::MakeIrcSettings(
      {QStringLiteral("127.0.0.1:%1").arg(server->Ngircd()->tlsPort), true, server->Ngircd()->caFile, {}},
      IrcWorld::kRoom, error);
  ASSERT_TRUE(trusting) << error.toStdString();
  settings = *trusting;
  ASSERT_TRUE(StartTunzel(settings));
  tunzel->form.Chat1.StartScan();
  tunzel->Owner(QStringLiteral(".count"));
  // A command and its reply show that text passes both ways over TLS, not merely that the
  // handshake succeeded.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 2));
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel),
              ElementsAre(QStringLiteral(".count"), Reply(QStringLiteral("total mp3s \u203A 0"))));
}

TEST_P(IrcNetwork, TheServerPasswordIsReadFromItsFile)
{
  const QString password = QStringLiteral("s3cret phrase");
  ASSERT_TRUE(StartServer({.password = password, .tls = false}));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("irc-password"));
  {
    // The block closes the file, which writes out what is buffered, before the settings that refer
    // to it are made.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file ends with a line break, as a text editor would leave it. It must not become part of
    // the password, while the space inside the password must stay.
    out.write(password.toUtf8() + '\n');
  }
  QString error;
  const irc::IrcOptions options{QStringLiteral("127.0.0.1:%1").arg(server->Port()), false, {}, file};
  auto settings = irc::MakeIrcSettings(options, IrcWorld::kRoom, error);
  ASSERT_TRUE(settings) << error.toStdString();
  {
    // A copy, so the right settings are untouched for the second half. The file is cleared as
    // well, so that it cannot supply the right password in place of the wrong one.
    IrcSettings wrong = *settings;
    wrong.passwordFile.clear();
    wrong.password = QStringLiteral("not it");
    IrcWorld refused(loop, wrong);
    refused.Start();
    // ngircd says the password is wrong; InspIRCd only that access is denied.
    ASSERT_TRUE(WaitFor(
        loop,
        [&] { return refused.Reported(QStringLiteral("password")) || refused.Reported(QStringLiteral("denied")); }, 60))
        << refused.reports.join(u'|').toStdString();
    // A refused password leaves the client signed off, with a report as the explanation.
    EXPECT_TRUE(refused.client.ScreenName().isEmpty());
  }
  ASSERT_TRUE(StartTunzel(*settings, kOwner, {}));
  EXPECT_EQ(tunzel->client.ScreenName(), kOwner);
}

// One instantiation serves every TEST_P of this fixture in the program, those in
// IrcRecoveryTest.cpp included; a second one would run them all again. TlsNetwork uses TEST_F and
// is not affected.
INSTANTIATE_TEST_SUITE_P(Servers, IrcNetwork, ::testing::Values(RealServer::Kind::Ngircd, RealServer::Kind::Inspircd),
                         ServerName);

} // namespace

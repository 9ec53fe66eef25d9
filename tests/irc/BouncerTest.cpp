// tunzel through a real bouncer: a real ZNC in front of a real ngircd, its user in the lounge and in
// another channel, the other members real IRC clients on ngircd, and a bare client attached to the
// bouncer beside tunzel to ask it what it holds.

#include "IrcNetworkTest.h"
#include "RawIrcClient.h"
#include "ZncServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace irctest;

namespace {

const QString kOther = QStringLiteral("#other");

class Bouncer : public IrcNetworkBase {
protected:
  /** ngircd, Alice in the lounge and in #other, and ZNC's user Owner in both, seen there by Alice. */
  bool Start()
  {
    if (!StartServer())
      return false;
    alice = Peer(kAlice);
    if (!alice || !alice->Join(kOther))
      return false;
    znc = std::make_unique<ZncServer>(loop, ZncServer::Options{server->Port(), {kChannel, kOther}});
    if (!znc->Start()) {
      ADD_FAILURE() << znc->error.toStdString();
      return false;
    }
    for (const QString& channel : {kChannel, kOther}) {
      if (!alice->WaitFor([&](const QJsonObject& e) { return IsEvent(e, "join", kOwner, channel); })) {
        ADD_FAILURE() << "the bouncer never joined " << channel.toStdString() << "\n" << znc->Log().toStdString();
        return false;
      }
    }
    return true;
  }

  /** The settings of tunzel attaching to the bouncer's network, for the lounge. */
  IrcSettings BouncerSettings() const
  {
    IrcSettings settings = IrcWorld::Settings(znc->port);
    settings.password = znc->ClientPassword();
    return settings;
  }

  /** A bare client attached to the bouncer as its user, beside tunzel; null (and a failure) when it did not sign on. */
  std::unique_ptr<RawIrcClient> Attach()
  {
    auto client = std::make_unique<RawIrcClient>(loop, znc->port, kOwner,
                                                 QStringList{QStringLiteral("PASS ") + znc->ClientPassword()});
    if (client->SignedOn())
      return client;
    ADD_FAILURE() << "a bare client could not attach to the bouncer: " << client->error.toStdString();
    return nullptr;
  }

  /** The channels the bouncer lists for its user's network (*status ListChans), as `client` asks. */
  static QStringList ListedChannels(RawIrcClient& client)
  {
    const std::size_t from = client.messages.size();
    client.Send(QStringLiteral("PRIVMSG *status :ListChans"));
    // The list is a table, one line a channel, ending with its bottom border after the rows.
    QStringList channels;
    int borders = 0;
    for (std::size_t next = from; borders < 3;) {
      const int at = client.WaitFor(
          [](const irc::IrcMessage& m) { return m.command == u"PRIVMSG" && m.source.startsWith(u"*status"); }, 30,
          next);
      if (at < 0)
        break;
      const QString text = client.messages[static_cast<std::size_t>(at)].Param(1);
      if (text.startsWith(u'+'))
        ++borders;
      for (const QString& cell : text.split(u'|'))
        if (cell.trimmed().startsWith(u'#'))
          channels << cell.trimmed();
      next = static_cast<std::size_t>(at) + 1;
    }
    return channels;
  }

  std::unique_ptr<ZncServer> znc;
};

// On attach the bouncer joins its user's other channel for tunzel too: tunzel takes that JOIN
// quietly and never parts it, so that the bouncer keeps the channel on the network and in its
// list, while tunzel's room stays the lounge.
TEST_F(Bouncer, TheBouncersOtherChannelIsKeptOnAttach)
{
  ASSERT_TRUE(Start());
  ASSERT_TRUE(StartTunzel(BouncerSettings()));
  EXPECT_EQ(tunzel->client.RoomName(), QStringLiteral("tunzellounge"));
  alice->Say(kOther, QStringLiteral(".count"));
  tunzel->Owner(QStringLiteral("still here"));
  // Whatever tunzel sent before its line, the bouncer passed on to the network before it.
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 1)) << znc->Log().toStdString();
  EXPECT_THAT(alice->MessagesFrom(kOwner, kChannel), ::testing::ElementsAre(QStringLiteral("still here")));
  for (const QJsonObject& e : alice->Events())
    EXPECT_FALSE(IsEvent(e, "part", kOwner, kOther) || IsEvent(e, "quit", kOwner, QString()))
        << "tunzel left " << kOther.toStdString();
  EXPECT_TRUE(tunzel->LinesFrom(kAlice).isEmpty()) << "a line of the other channel showed in the room";

  const auto bare = Attach();
  ASSERT_TRUE(bare);
  const QStringList listed = ListedChannels(*bare);
  EXPECT_TRUE(listed.contains(kOther)) << listed.join(u',').toStdString();
  EXPECT_TRUE(listed.contains(kChannel)) << listed.join(u',').toStdString();
}

// What the bouncer kept of the lounge while tunzel was away (a member's ".exit", the owner's own
// ".count" from another client) is played back on attach: tunzel shows it as history, never as
// the room's lines, and obeys none of it.
TEST_F(Bouncer, TheBouncersPlaybackIsShownAsHistoryAndNeverObeyed)
{
  ASSERT_TRUE(Start());
  {
    const auto bare = Attach();
    ASSERT_TRUE(bare);
    alice->Say(kChannel, QStringLiteral(".exit"));
    alice->Say(kChannel, QStringLiteral("said before"));
    ASSERT_GE(
        bare->WaitFor([](const irc::IrcMessage& m) { return m.command == u"PRIVMSG" && m.Param(1) == u"said before"; }),
        0)
        << "the bouncer's client never got Alice's lines";
    bare->Send(QStringLiteral("PRIVMSG #tunzellounge :.count"));
    ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 1));
  }

  tunzel = std::make_unique<IrcWorld>(loop, BouncerSettings());
  tunzel->Library({QStringLiteral("abba.mp3")});
  tunzel->Start(kOwner);
  ASSERT_TRUE(tunzel->InRoom()) << tunzel->reports.join(u'|').toStdString();
  tunzel->form.Chat1.StartScan();
  ASSERT_TRUE(HasMembers({kAlice}));
  alice->Say(kChannel, QStringLiteral("said now"));
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !tunzel->LinesFrom(kAlice).isEmpty(); }, 60))
      << tunzel->notes.join(u'\n').toStdString();

  EXPECT_THAT(tunzel->LinesFrom(kAlice), ::testing::ElementsAre(QStringLiteral("said now")));
  EXPECT_TRUE(tunzel->LinesFrom(kOwner).isEmpty()) << "the owner's old .count reached the chat monitor";
  const auto shown = [&](const QString& end) {
    return std::ranges::any_of(tunzel->notes, [&](const QString& note) { return note.endsWith(end); });
  };
  EXPECT_TRUE(shown(QStringLiteral("Alice: .exit"))) << tunzel->notes.join(u'\n').toStdString();
  EXPECT_TRUE(shown(QStringLiteral("Alice: said before"))) << tunzel->notes.join(u'\n').toStdString();
  EXPECT_TRUE(shown(QStringLiteral("Owner: .count"))) << tunzel->notes.join(u'\n').toStdString();
  for (const QString& note : tunzel->notes) {
    if (note.contains(QStringLiteral(".exit")) || note.contains(QStringLiteral("said before"))) {
      EXPECT_TRUE(note.startsWith(u'[')) << "history without its time: " << note.toStdString();
    }
  }

  // Nothing of the playback was obeyed: the owner's ".count" now is the first one answered.
  tunzel->Owner(QStringLiteral(".count"));
  ASSERT_TRUE(alice->WaitForMessages(kOwner, kChannel, 3));
  const QStringList heard = alice->MessagesFrom(kOwner, kChannel);
  EXPECT_EQ(
      std::ranges::count_if(heard, [](const QString& line) { return line.contains(QStringLiteral("total mp3s")); }), 1)
      << heard.join(u'\n').toStdString();
  EXPECT_FALSE(tunzel->form.Chat3.Scanning()) << "the old .exit was obeyed";
  EXPECT_EQ(tunzel->signOffs, 0);
}

} // namespace

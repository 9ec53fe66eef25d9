#pragma once

// The fixture of the tests on a real IRC network: a real server (ngircd or InspIRCd) on loopback,
// real IRC clients as the other members, and tunzel's chat client signed on through an IrcRoom.

#include "IrcPeer.h"
#include "IrcText.h"
#include "IrcWorld.h"
#include "platform/irc/IrcFormatting.h"
#include "RealServer.h"
#include "support/QtApplication.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <functional>
#include <memory>

namespace irctest {

using irc::IrcSettings;

inline const QString kAlice = QStringLiteral("Alice");
inline const QString kOwner = IrcWorld::kOwner;
inline const QString kChannel = IrcWorld::kChannel;
/** The replies' colour (#106090) as IRC's nearest: teal. */
inline const QString kTeal = QStringLiteral("\x03"
                                            "10");

/** A reply line as another member receives it. */
inline QString Reply(const QString& text) { return kTeal + QStringLiteral("-\u203A ") + text; }

inline QString Bold(const QString& text) { return u'\x02' + text + u'\x02'; }

/** What a member's messages say once their formatting is taken away, run together. */
inline QString Joined(const QStringList& messages)
{
  QString joined;
  for (const QString& message : messages)
    joined += irc::StripIrcFormatting(message);
  return joined;
}

inline bool IsEvent(const QJsonObject& e, const char* kind, const QString& nick, const QString& where)
{
  return e[u"ev"].toString() == QLatin1String(kind) && e[u"nick"].toString() == nick &&
         (e[u"channel"].toString() == where || e[u"target"].toString() == where);
}

class IrcNetworkBase : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  virtual RealServer::Kind Kind() const { return RealServer::Kind::Ngircd; }

  bool StartServer(IrcServer::Options options = {})
  {
    server = std::make_unique<RealServer>(loop, Kind(), std::move(options));
    if (server->Start())
      return true;
    ADD_FAILURE() << server->Error().toStdString();
    return false;
  }

  /** Another member, signed on and in `channel`; null (and a failure) when that did not work. */
  std::unique_ptr<IrcPeer> Peer(const QString& nick, const QString& channel = kChannel)
  {
    auto peer = std::make_unique<IrcPeer>(loop, server->Port(), nick);
    if (peer->SignedOn() && peer->Join(channel))
      return peer;
    ADD_FAILURE() << peer->error.toStdString() << "\nserver log:\n" << server->Log().toStdString();
    return nullptr;
  }

  IrcSettings Settings() const { return IrcWorld::Settings(server->Port()); }

  /** tunzel signed on as `screenName` and in the lounge, with `members` seen there. */
  bool StartTunzel(const IrcSettings& settings, const QString& screenName = kOwner,
                   const QStringList& members = {kAlice})
  {
    tunzel = std::make_unique<IrcWorld>(loop, settings);
    tunzel->Start(screenName);
    if (!tunzel->InRoom()) {
      ADD_FAILURE() << "tunzel never got into the room; reports: " << tunzel->reports.join(u'|').toStdString();
      return false;
    }
    return HasMembers(members);
  }

  /** Waits until tunzel sees all of `members` in its room. */
  bool HasMembers(const QStringList& members)
  {
    if (WaitFor(
            loop,
            [&] {
              for (const QString& member : members)
                if (!tunzel->client.Members().contains(member))
                  return false;
              return true;
            },
            60))
      return true;
    ADD_FAILURE() << "the room's members are " << tunzel->client.Members().join(u',').toStdString();
    return false;
  }

  /** The usual network: the server, Alice in the lounge (its operator), and tunzel there too, listening. */
  bool Network(const std::function<void(IrcSettings&)>& adjust = {})
  {
    if (!StartServer())
      return false;
    alice = Peer(kAlice);
    if (!alice)
      return false;
    IrcSettings settings = Settings();
    if (adjust)
      adjust(settings);
    if (!StartTunzel(settings))
      return false;
    tunzel->form.Chat1.StartScan();
    return true;
  }

  /** Alice sets `modes` on `channel` and waits until the server confirms it. */
  bool AliceSets(const QString& channel, const QString& modes)
  {
    const auto confirmed = [&] {
      int count = 0;
      for (const QJsonObject& e : alice->Events())
        if (e[u"ev"].toString() == u"mode" && e[u"target"].toString().compare(channel, Qt::CaseInsensitive) == 0)
          ++count;
      return count;
    };
    const int before = confirmed();
    alice->Raw(QStringLiteral("MODE %1 %2").arg(channel, modes));
    return WaitFor(
        loop, [&] { return confirmed() > before; }, 60);
  }

  platform::QtEventLoop loop;
  std::unique_ptr<RealServer> server;
  std::unique_ptr<IrcPeer> alice;
  std::unique_ptr<IrcWorld> tunzel;
};

/** The tests that must hold on every server: each runs on ngircd and on InspIRCd. */
class IrcNetwork : public IrcNetworkBase, public ::testing::WithParamInterface<RealServer::Kind> {
protected:
  RealServer::Kind Kind() const override { return GetParam(); }
};

inline std::string ServerName(const ::testing::TestParamInfo<RealServer::Kind>& info)
{
  return RealServer::Name(info.param);
}

} // namespace irctest

// SASL on a real network: InspIRCd with Atheme services on loopback.

#include "AthemeServices.h"
#include "InspircdServer.h"
#include "RawIrcClient.h"
#include "platform/events/QtEventLoop.h"
#include "support/CoreApplication.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

const QString kAccount = QStringLiteral("tunzelbot");
const QString kPassword = QStringLiteral("c0rrect:h0rse\u20AC7");

class SaslNetwork : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  platform::QtEventLoop loop;
};

/** The capabilities a server offers to a client that asks before registering.
 */
QStringList OfferedCapabilities(RawIrcClient &client) {
  QStringList caps;
  for (const irc::IrcMessage &m : client.messages)
    if (m.command == u"CAP" && m.Param(1) == u"LS")
      caps << m.params.last().split(u' ', Qt::SkipEmptyParts);
  return caps;
}

TEST_F(SaslNetwork,
       TheHarnessOffersSaslOnlyWhileServicesAreLinkedAndTheirAccountsLogIn) {
  InspircdServer server(loop);
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  {
    RawIrcClient early(loop, server.port, QStringLiteral("early"),
                       {QStringLiteral("CAP LS 302")});
    ASSERT_GE(early.WaitFor(
                  [](const irc::IrcMessage &m) { return m.command == u"CAP"; }),
              0)
        << early.error.toStdString();
    EXPECT_FALSE(
        OfferedCapabilities(early).join(u' ').contains(QStringLiteral("sasl")));
  }

  AthemeServices services(loop, server);
  ASSERT_TRUE(services.Start()) << services.error.toStdString();
  ASSERT_TRUE(services.Register(kAccount, kPassword))
      << services.error.toStdString();

  RawIrcClient client(loop, server.port, QStringLiteral("someone"),
                      {QStringLiteral("CAP LS 302")});
  ASSERT_GE(client.WaitFor([](const irc::IrcMessage &m) {
    return m.command == u"CAP" && m.Param(1) == u"LS";
  }),
            0);
  EXPECT_TRUE(
      OfferedCapabilities(client).contains(QStringLiteral("sasl=PLAIN")))
      << OfferedCapabilities(client).join(u' ').toStdString();
  client.Send(QStringLiteral("CAP REQ :sasl"));
  client.Send(QStringLiteral("AUTHENTICATE PLAIN"));
  ASSERT_GE(client.WaitFor([](const irc::IrcMessage &m) {
    return m.command == u"AUTHENTICATE";
  }),
            0);
  const QByteArray plain =
      kAccount.toUtf8() + '\0' + kAccount.toUtf8() + '\0' + kPassword.toUtf8();
  client.Send(QStringLiteral("AUTHENTICATE ") +
              QString::fromLatin1(plain.toBase64()));
  ASSERT_GE(client.WaitFor(
                [](const irc::IrcMessage &m) { return m.command == u"903"; }),
            0)
      << services.Log().toStdString();
  client.Send(QStringLiteral("CAP END"));
  ASSERT_TRUE(client.SignedOn()) << client.error.toStdString();

  RawIrcClient witness(loop, server.port, QStringLiteral("witness"));
  ASSERT_TRUE(witness.SignedOn()) << witness.error.toStdString();
  EXPECT_EQ(witness.AccountOf(QStringLiteral("someone")), kAccount);
  EXPECT_EQ(witness.AccountOf(QStringLiteral("witness")), QString());
}

} // namespace

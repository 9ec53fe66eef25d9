// Logging in to an account on a real network: InspIRCd with Atheme services on loopback, tunzel's chat client signed
// on through an IrcRoom (and the real program), and a bare client that asks the server who is logged in as what.

#include "AthemeServices.h"
#include "InspircdServer.h"
#include "IrcServer.h"
#include "IrcWorld.h"
#include "RawIrcClient.h"
#include "support/QtApplication.h"
#include "support/TestFiles.h"
#include "system/events/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("tunzelbot");
// The colon and the euro sign, three bytes in UTF-8, make the log-in fail should the password be
// split at a colon or sent in another encoding.
const QString kPassword = QStringLiteral("c0rrect:h0rse\u20AC7");

class SaslNetwork : public ::testing::Test {
protected:
  // The sockets and processes need Qt's application object, so it must exist before the first
  // fixture is built.
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** The server, with services and kAccount registered when `withServices`; false (and a failure) when not. */
  bool StartNetwork(bool withServices = true)
  {
    if (!server.Start()) {
      ADD_FAILURE() << server.error.toStdString();
      return false;
    }
    if (!withServices)
      return true;
    // An account can be registered only with the services running, so Start comes first; whichever
    // step fails leaves its reason in services.error.
    if (!services.Start() || !services.Register(kAccount, kPassword)) {
      ADD_FAILURE() << services.error.toStdString();
      return false;
    }
    return true;
  }

  /** tunzel's chat client for kAccount with `password`, signing on as the owner. */
  std::unique_ptr<IrcWorld> Tunzel(const QString& password)
  {
    irc::IrcSettings settings = IrcWorld::Settings(server.port);
    // With an account set, the password is the account's and goes by SASL instead of as the
    // server's password.
    settings.account = kAccount;
    settings.password = password;
    auto world = std::make_unique<IrcWorld>(loop, settings);
    // This only begins the sign-on; the caller waits for it with InRoom.
    world->Start();
    return world;
  }

  /** The account the server shows for `nick` to another member. */
  QString AccountOf(const QString& nick)
  {
    RawIrcClient witness(loop, server.port, QStringLiteral("witness"));
    if (!witness.SignedOn()) {
      // A failed sign-on returns the same empty string as a member without an account, so the
      // failure is recorded here to tell the two apart.
      ADD_FAILURE() << witness.error.toStdString();
      return QString();
    }
    return witness.AccountOf(nick);
  }

  // The order of these three matters: the server is built on the loop and the services on both,
  // and they are destroyed the other way round.
  platform::QtEventLoop loop;
  InspircdServer server{loop};
  AthemeServices services{loop, server};
};

int Count(const QStringList& texts, const QString& part)
{
  int count = 0;
  // Counts texts and not occurrences: a text that holds `part` twice adds one.
  for (const QString& text : texts)
    count += text.contains(part) ? 1 : 0;
  return count;
}

/** The capabilities a server offers to a client that asks before registering. */
QStringList OfferedCapabilities(RawIrcClient& client)
{
  QStringList caps;
  // A long list comes in several LS lines, where all but the last carry an extra "*" before the
  // names. Taking the last parameter suits both forms: "CAP * LS * :a b" and "CAP * LS :c" give a,
  // b and c.
  for (const irc::IrcMessage& m : client.messages)
    if (m.command == u"CAP" && m.Param(1) == u"LS")
      caps << m.params.last().split(u' ', Qt::SkipEmptyParts);
  return caps;
}

TEST_F(SaslNetwork, TheHarnessOffersSaslOnlyWhileServicesAreLinkedAndTheirAccountsLogIn)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  {
    RawIrcClient early(loop, server.port, QStringLiteral("early"), {QStringLiteral("CAP LS 302")});
    ASSERT_GE(early.WaitFor([](const irc::IrcMessage& m) { return m.command == u"CAP"; }), 0)
        << early.error.toStdString();
    EXPECT_FALSE(OfferedCapabilities(early).join(u' ').contains(QStringLiteral("sasl")));
  }

  ASSERT_TRUE(services.Start()) << services.error.toStdString();
  ASSERT_TRUE(services.Register(kAccount, kPassword)) << services.error.toStdString();

  RawIrcClient client(loop, server.port, QStringLiteral("someone"), {QStringLiteral("CAP LS 302")});
  ASSERT_GE(client.WaitFor([](const irc::IrcMessage& m) { return m.command == u"CAP" && m.Param(1) == u"LS"; }), 0);
  EXPECT_TRUE(OfferedCapabilities(client).contains(QStringLiteral("sasl=PLAIN")))
      << OfferedCapabilities(client).join(u' ').toStdString();
  client.Send(QStringLiteral("CAP REQ :sasl"));
  client.Send(QStringLiteral("AUTHENTICATE PLAIN"));
  // The server's own AUTHENTICATE line says that it is ready for the credentials, so they are sent
  // after it.
  ASSERT_GE(client.WaitFor([](const irc::IrcMessage& m) { return m.command == u"AUTHENTICATE"; }), 0);
  // SASL PLAIN wants the authorization name, the account and the password with a NUL between them.
  // The NULs are added as characters, since a "\0" literal would add nothing. Here that is 9 + 1 +
  // 9 + 1 + 17 = 37 bytes, 52 in base64, short enough for one line.
  const QByteArray plain = kAccount.toUtf8() + '\0' + kAccount.toUtf8() + '\0' + kPassword.toUtf8();
  client.Send(QStringLiteral("AUTHENTICATE ") + QString::fromLatin1(plain.toBase64()));
  ASSERT_GE(client.WaitFor([](const irc::IrcMessage& m) { return m.command == u"903"; }), 0)
      << services.Log().toStdString();
  client.Send(QStringLiteral("CAP END"));
  // The server holds the welcome back from CAP LS until CAP END, so waiting for it any earlier
  // would run into the time limit.
  ASSERT_TRUE(client.SignedOn()) << client.error.toStdString();

  RawIrcClient witness(loop, server.port, QStringLiteral("witness"));
  ASSERT_TRUE(witness.SignedOn()) << witness.error.toStdString();
  EXPECT_EQ(witness.AccountOf(QStringLiteral("someone")), kAccount);
  // The witness did not log in, so an empty answer here shows that the account found above is not
  // simply given for everyone.
  EXPECT_EQ(witness.AccountOf(QStringLiteral("witness")), QString());
}

TEST_F(SaslNetwork, TunzelWithAnAccountIsLoggedInAndEntersItsRoom)
{
  ASSERT_TRUE(StartNetwork());
  const auto tunzel = Tunzel(kPassword);
  ASSERT_TRUE(tunzel->InRoom()) << server.Log().toStdString();
  EXPECT_EQ(AccountOf(tunzel->room.Nick()), kAccount);
  // The whole list is compared, so an extra report, a repeated one or another order fails. The
  // warning comes first because it is told before the server has answered the log-in.
  EXPECT_EQ(tunzel->reports, QStringList({QStringLiteral("the password for account tunzelbot is sent "
                                                         "without TLS; anyone on the way can read it"),
                                          QStringLiteral("logged in as tunzelbot")}));
}

TEST_F(SaslNetwork, AWrongPasswordIsToldOnceWithTheServersWordsAndTunzelSignsOnWithoutTheAccount)
{
  ASSERT_TRUE(StartNetwork());
  const auto tunzel = Tunzel(QStringLiteral("not the password"));
  ASSERT_TRUE(tunzel->InRoom()) << server.Log().toStdString();
  EXPECT_EQ(AccountOf(tunzel->room.Nick()), QString());
  EXPECT_EQ(Count(tunzel->reports, QStringLiteral("logging in as tunzelbot failed: SASL authentication failed")), 1)
      << tunzel->reports.join(u'\n').toStdString();
  // The report of the failure must not quote the password that was tried.
  EXPECT_EQ(Count(tunzel->reports, QStringLiteral("not the password")), 0);
}

TEST_F(SaslNetwork, AServerWithoutSaslIsToldOnceAndTunzelSignsOnWithoutTheAccount)
{
  // Without services the server offers no SASL, as the first test of this fixture shows, and
  // entering the room must work all the same.
  ASSERT_TRUE(StartNetwork(false));
  const auto tunzel = Tunzel(kPassword);
  ASSERT_TRUE(tunzel->InRoom()) << server.Log().toStdString();
  EXPECT_EQ(Count(tunzel->reports, QStringLiteral("logging in as tunzelbot failed: the server offers no SASL")), 1)
      << tunzel->reports.join(u'\n').toStdString();
}

TEST_F(SaslNetwork, WithAnAccountThePasswordIsNeverSentAsTheServerPassword)
{
  // Without an account the password is the server's, as ever; with one it goes by SASL alone, so a server that wants
  // a server password turns tunzel away.
  InspircdServer guarded(loop, {QStringLiteral("the password")});
  ASSERT_TRUE(guarded.Start()) << guarded.error.toStdString();
  irc::IrcSettings settings = IrcWorld::Settings(guarded.port);
  settings.password = QStringLiteral("the password");
  IrcWorld plain(loop, settings);
  plain.Start();
  EXPECT_TRUE(plain.InRoom()) << guarded.Log().toStdString();

  // Only the account is added to settings that have just worked, so it alone decides that the
  // password is no longer sent as the server's.
  settings.account = kAccount;
  IrcWorld withAccount(loop, settings);
  // Another screen name, because `plain` is still signed on under the owner's.
  withAccount.Start(QStringLiteral("Other"));
  EXPECT_TRUE(WaitFor(
      loop, [&] { return withAccount.Reported(QStringLiteral("Access denied")); }, 60.0))
      << withAccount.reports.join(u'\n').toStdString();
  EXPECT_TRUE(withAccount.client.ScreenName().isEmpty());
}

TEST_F(SaslNetwork, LongCredentialsGoInPiecesTheServicesPutTogether)
{
  ASSERT_TRUE(StartNetwork());
  struct Case {
    QString account;
    int passwordSize;
  };
  // "account NUL account NUL password" of 301 bytes is 404 in base64: a full piece and a short one; of 300 bytes,
  // 400, which these services cannot take with the "+" that ends it: it goes without the authzid. (Atheme takes
  // passwords of up to 255 bytes.)
  for (const Case& c :
       {Case{QStringLiteral("tunzelbotoverthelimitx"), 255}, Case{QStringLiteral("tunzelbotexactlyfilled"), 254}}) {
    // Both account names have 22 characters, so 22 + 1 + 22 + 1 + 255 makes the 301 bytes and 254
    // makes the 300; a name of another length would move a case off the limit. Without the authzid
    // the second case is 1 + 22 + 1 + 254 = 278 bytes, 372 in base64, which fits in one piece.
    const QString password(c.passwordSize, u'p');
    ASSERT_TRUE(services.Register(c.account, password)) << services.error.toStdString();
    irc::IrcSettings settings = IrcWorld::Settings(server.port);
    settings.account = c.account;
    settings.password = password;
    IrcWorld tunzel(loop, settings);
    // The screen name differs from the account, so the name that AccountOf returns cannot be the
    // nick by mistake.
    tunzel.Start(c.account + QStringLiteral("Owner"));
    ASSERT_TRUE(tunzel.InRoom()) << server.Log().toStdString();
    EXPECT_EQ(AccountOf(tunzel.room.Nick()), c.account) << tunzel.reports.join(u'\n').toStdString();
  }
}

/** The real program in its console, signed on to the network with an account. */
class SaslProgram : public SaslNetwork {
protected:
  void StartTunzel(const QStringList& arguments, const QProcessEnvironment& extra = {})
  {
    // The configuration and runtime directories lead into the temporary home, so the settings of
    // whoever runs the tests stay out. The password variable is removed for the same reason: a
    // test without a password must really have none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QLatin1String(irc::kIrcPasswordVariable));
    // Comes last, so that a password variable given by a test survives the removal above.
    environment.insert(extra);
    tunzel.setProcessEnvironment(environment);
    // Connected before the start, so no early output is missed. The texts grow while the event
    // loop runs, which is why the tests look for a message inside WaitFor.
    QObject::connect(&tunzel, &QProcess::readyReadStandardError, &tunzel,
                     [this] { err += QString::fromUtf8(tunzel.readAllStandardError()); });
    QObject::connect(&tunzel, &QProcess::readyReadStandardOutput, &tunzel,
                     [this] { out += QString::fromUtf8(tunzel.readAllStandardOutput()); });
    tunzel.start(QStringLiteral(TUNZEL_BINARY),
                 QStringList{QStringLiteral("--console"), QStringLiteral("--screen-name"), QStringLiteral("Owner"),
                             QStringLiteral("--irc"), QStringLiteral("127.0.0.1:%1").arg(server.port)} +
                     arguments);
    // A failed ASSERT leaves only this method; the test that called it goes on with its next line.
    ASSERT_TRUE(tunzel.waitForStarted(30000));
  }

  QString PasswordFile(const QString& password)
  {
    // The newline ends the file's first line and is not part of the password.
    return WriteTestFile(home, QStringLiteral("password"), password.toUtf8() + '\n');
  }

  bool Ended()
  {
    // Closing the program's standard input tells the console that no more commands will come. The
    // wait then gives it 60 seconds to end; a program that has already ended gives true at once.
    tunzel.closeWriteChannel();
    return WaitFor(
        loop, [this] { return tunzel.state() == QProcess::NotRunning; }, 60.0);
  }

  // Declared before the process, so the directory is removed only after the process object is
  // gone.
  QTemporaryDir home;
  QProcess tunzel;
  QString err;
  QString out;
};

TEST_F(SaslProgram, LogsInWithThePasswordFromItsFileWhichNoOutputAndNoCommandLineHolds)
{
  ASSERT_TRUE(StartNetwork());
  StartTunzel({QStringLiteral("--account"), kAccount, QStringLiteral("--password-file"), PasswordFile(kPassword)});
  ASSERT_TRUE(WaitFor(
      loop, [this] { return err.contains(QStringLiteral("logged in as tunzelbot")); }, 60.0))
      << err.toStdString();
  // Read while the program still runs, since its /proc entry goes away with it. NUL bytes separate
  // the arguments there, so a password given as one of them would stand in one piece.
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(tunzel.processId()));
  ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
  EXPECT_FALSE(commandLine.readAll().contains(kPassword.toUtf8()));
  EXPECT_EQ(AccountOf(QStringLiteral("Owner")), kAccount);
  EXPECT_TRUE(Ended());
  // Counted after the end, when err holds what the whole run wrote: a second warning at any time
  // would make it two.
  EXPECT_EQ(Count(err.split(u'\n'), QStringLiteral("without TLS")), 1) << err.toStdString();
  EXPECT_FALSE(err.contains(kPassword) || out.contains(kPassword));
}

TEST_F(SaslProgram, LogsInWithThePasswordFromTheEnvironmentAndTellsAWrongOneOnce)
{
  ASSERT_TRUE(StartNetwork());
  QProcessEnvironment wrong;
  // StartTunzel takes this variable out of the inherited environment, so the wrong password can
  // come from here alone.
  wrong.insert(QLatin1String(irc::kIrcPasswordVariable), QStringLiteral("wrong-password"));
  StartTunzel({QStringLiteral("--account"), kAccount}, wrong);
  ASSERT_TRUE(WaitFor(
      loop, [this] { return err.contains(QStringLiteral("signing on without it")); }, 60.0))
      << err.toStdString();
  EXPECT_EQ(AccountOf(QStringLiteral("Owner")), QString());
  EXPECT_TRUE(Ended());
  // The log-in is tried once and its failure told in one line that carries the server's own words.
  EXPECT_EQ(Count(err.split(u'\n'), QStringLiteral("logging in as tunzelbot failed: SASL authentication failed")), 1)
      << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("wrong-password")) || out.contains(QStringLiteral("wrong-password")));
}

TEST_F(SaslProgram, AnAccountWithoutAPasswordIsRefusedAtStart)
{
  // No password file is named and the variable is removed, so there is no password from anywhere.
  // The network is not started either: the refusal must come before the program needs a server.
  StartTunzel({QStringLiteral("--account"), kAccount});
  ASSERT_TRUE(Ended());
  // Ended closes the input, which would end a running console as well, so the exit code and the
  // message are what prove the refusal.
  EXPECT_EQ(tunzel.exitCode(), 2);
  EXPECT_TRUE(err.contains(QStringLiteral("account tunzelbot needs a password"))) << err.toStdString();
}

} // namespace

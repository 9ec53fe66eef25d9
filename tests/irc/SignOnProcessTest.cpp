// The real program signing on to a server that never answers: a signal, or the end of the owner's
// input, ends it at once all the same.

#include "FakeServer.h"
#include "IrcServer.h"
#include "support/Console.h"
#include "support/QtApplication.h"
#include "system/events/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstdio>

namespace {

// How the running program is asked to end. The value picks the action in the switch and the name
// of the test instance.
enum class Ending { Terminate, Interrupt, EndOfInput };

class SignOnThatNeverEnds : public ::testing::TestWithParam<Ending> {
protected:
  // The Qt application must exist before a test body makes its event loop, sockets and processes.
  static void SetUpTestSuite() { EnsureCoreApplication(); }
};

TEST_P(SignOnThatNeverEnds, EndsTheProgramAtOnce)
{
  platform::QtEventLoop loop;
  // A server that takes the connection and never says a word.
  QTcpServer silent;
  // Port 0 lets the system choose a free port, which serverPort() then gives to the program's
  // command line.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> connections;
  // The sockets stay children of `silent`, so the vector only borrows them. Keeping the
  // connections open without writing is what holds the sign-on.
  QObject::connect(&silent, &QTcpServer::newConnection, &silent,
                   [&] { connections.push_back(silent.nextPendingConnection()); });

  Console console;
  QProcess tunzel;
  tunzel.setProcessEnvironment(console.environment);
  tunzel.start(QStringLiteral(TUNZEL_BINARY), {QStringLiteral("--console"), QStringLiteral("--irc"),
                                               QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())});
  ASSERT_TRUE(tunzel.waitForStarted(30000));
  // The request to end must come during the sign-on and not during start-up, so the test goes on
  // only once the connection has been taken. The wait runs the loop, which delivers newConnection.
  ASSERT_TRUE(WaitFor(
      loop, [&] { return !connections.empty(); }, 60))
      << tunzel.readAllStandardError().toStdString();

  QElapsedTimer clock;
  clock.start();
  switch (GetParam()) {
  case Ending::Terminate:
    ::kill(static_cast<pid_t>(tunzel.processId()), SIGTERM);
    break;
  case Ending::Interrupt:
    ::kill(static_cast<pid_t>(tunzel.processId()), SIGINT);
    break;
  case Ending::EndOfInput:
    // This closes the program's standard input, so it reads end of file and gets no signal.
    tunzel.closeWriteChannel();
    break;
  }
  // The patience of 60 s is far above the 5 s allowed below, so a slow end is still measured and
  // printed.
  const bool ended = WaitFor(
      loop, [&] { return tunzel.state() == QProcess::NotRunning; }, 60);
  const double seconds = clock.elapsed() / 1000.0;
  // The kill and the wait come before the assertion, which would otherwise return with the child
  // still running.
  if (!ended)
    tunzel.kill();
  tunzel.waitForFinished(10000);
  std::printf("ended %.3f s after it was asked to\n", seconds);
  ASSERT_TRUE(ended);
  // The sign-on waits up to 10 s for the server's first word, and 30 s for the room: well within
  // either, on a machine that is busy.
  EXPECT_LT(seconds, 5.0);
  // A process ended by the signal's default action would count as CrashExit, so a normal exit with
  // code 0 shows that the program handled the request itself.
  EXPECT_EQ(tunzel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tunzel.exitCode(), 0) << tunzel.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, SignOnThatNeverEnds,
                         ::testing::Values(Ending::Terminate, Ending::Interrupt, Ending::EndOfInput),
                         [](const ::testing::TestParamInfo<Ending>& tested) {
                           return tested.param == Ending::Terminate   ? "SIGTERM"
                                  : tested.param == Ending::Interrupt ? "SIGINT"
                                                                      : "EndOfInput";
                         });

struct CodePageCase {
  const char* settings; // what tunzel.ini holds
  QByteArray arrives;   // what the server hears of the owner's line
};

class OnIrc : public ::testing::TestWithParam<CodePageCase> {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
};

TEST_P(OnIrc, TheOwnersTextIsUtf8UnlessTheSettingsChooseACodePage)
{
  platform::QtEventLoop loop;
  FakeServer server(loop);
  ASSERT_TRUE(server.Started()) << server.error.toStdString();
  Console console;
  const QString config = console.Folder(QStringLiteral("config/tunzel"));
  {
    // The inner scope closes the file, and so flushes it, before the program starts and can read
    // it.
    QFile ini(config + QStringLiteral("/tunzel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(GetParam().settings);
  }
  QProcess tunzel;
  tunzel.setProcessEnvironment(console.environment);
  tunzel.start(QStringLiteral(TUNZEL_BINARY), {QStringLiteral("--console"), QStringLiteral("--irc"),
                                               QStringLiteral("127.0.0.1:%1").arg(server.Port())});
  ASSERT_TRUE(tunzel.waitForStarted(30000));
  ASSERT_TRUE(server.Welcome(QStringLiteral("Owner"))) << tunzel.readAllStandardError().toStdString();
  tunzel.write(QStringLiteral("\u2713 \u65E5\u672C \U0001F3B5 \u00C6r\u00F8\n").toUtf8());
  const QByteArray expected = "PRIVMSG #tunzellounge :" + GetParam().arrives;
  // The predicate checks only the start of the line, so text in a wrong encoding is still found
  // and shows up in the comparison below. Lines with the control character \x03 are passed over.
  const qsizetype said = server.WaitFor([&](const QString& line) {
    return line.startsWith(QStringLiteral("PRIVMSG #tunzellounge :")) && !line.contains(u'\x03');
  });
  // End of input ends the program before the assertions, so a failed one leaves no child behind.
  tunzel.closeWriteChannel();
  tunzel.waitForFinished(60000);
  ASSERT_GE(said, 0) << tunzel.readAllStandardError().toStdString();
  EXPECT_EQ(server.received[said].toUtf8(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, OnIrc,
    ::testing::Values(CodePageCase{"", "\xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5 \xC3\x86r\xC3\xB8"},
                      CodePageCase{"codepage=1252\n", "? ?? ? \xC3\x86r\xC3\xB8"}),
    [](const ::testing::TestParamInfo<CodePageCase>& tested) { return tested.index == 0 ? "Unset" : "Set1252"; });

} // namespace

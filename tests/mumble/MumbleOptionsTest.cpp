// The Mumble options of the real program: what it refuses at the start, and that it ends at once while
// it is still signing on.

#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"
#include "support/TestDaemon.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// One case: the arguments given to the program, and a part of the message it must print. The
// pointers refer to string literals, so they stay valid for the whole run.
struct Refusal {
  std::vector<const char*> arguments;
  const char* error;
};

class MumbleOptions : public ::testing::TestWithParam<Refusal> {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
};

TEST_P(MumbleOptions, AreRefusedAtTheStartWithTheReason)
{
  Console console;
  QStringList arguments;
  for (const char* argument : GetParam().arguments)
    arguments << QString::fromUtf8(argument);
  console.Run({}, arguments);
  ASSERT_TRUE(console.finished);
  // The exit code is checked along with the text, so a program that only warns and carries on does
  // not pass.
  EXPECT_EQ(console.exitCode, 2);
  EXPECT_TRUE(console.err.contains(QString::fromUtf8(GetParam().error))) << console.err.toStdString();
}

// Port 0 is a number and still refused, and a room of "/" alone leaves no channel name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MumbleOptions,
    ::testing::Values(Refusal{{"--irc", "irc.example.org", "--mumble", "mumble.example.org"}, "not both"},
                      Refusal{{"--mumble", "example.org:0"}, "the port must be a number"},
                      Refusal{{"--mumble", "example.org", "--room", "/"}, "names no Mumble channel"},
                      Refusal{{"--mumble", "example.org", "--password-file", "/nonexistent/password"},
                              "password-file /nonexistent/password"}));

TEST(MumbleSignOn, EndsAtOnceOnSigtermWhileTheServerCannotBeReached)
{
  EnsureCoreApplication();
  Console console;
  // Nothing is expected to listen on a free port, so the connection fails; 0 would mean that none
  // was found.
  const quint16 port = testdaemon::FreePort();
  ASSERT_NE(port, 0);
  RunningConsole tunzel(console, {QStringLiteral("--mumble"), QStringLiteral("127.0.0.1:%1").arg(port)});
  ASSERT_TRUE(tunzel.Started());
  // The signal is sent only after a failure has been reported, when the program is up and still
  // without a connection.
  ASSERT_TRUE(tunzel.WaitForError(QStringLiteral("tunzel: mumble 127.0.0.1:%1: ").arg(port)));
  tunzel.Signal(SIGTERM);
  ASSERT_TRUE(tunzel.WaitForEnd());
  // A normal exit means the program ended by itself after SIGTERM instead of being killed by it.
  EXPECT_EQ(tunzel.exitStatus, QProcess::NormalExit);
}

} // namespace

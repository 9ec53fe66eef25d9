// The tests' own icecast2: what every stream test stands on. A start is a server that goes on
// answering, and a server that dies in the middle of a test fails that test at once with what it said.

#include "stream/IcecastServer.h"
#include "support/QtApplication.h"
#include "support/RunProgram.h"
#include "support/TestDaemon.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(IcecastServer, EveryStartGoesOnAnsweringAfterItsFirstAnswer)
{
  EnsureCoreApplication();
  // icecast2 2.4.4 may crash on a request right after it says it started, about one start in 13,
  // after it answered: twenty starts would meet that some four times in five.
  for (int start = 0; start < 20; ++start) {
    SCOPED_TRACE(start);
    IcecastServer server;
    ASSERT_TRUE(server.Start()) << server.error.toStdString();
    EXPECT_FALSE(server.Get(QStringLiteral("/status-json.xsl")).isEmpty()) << server.Log().toStdString();
    EXPECT_FALSE(server.Get(QStringLiteral("/status-json.xsl")).isEmpty()) << server.Log().toStdString();
  }
}

TEST(IcecastServer, AServerThatDiesMidTestFailsItAtOnceWithWhatItSaid)
{
  EnsureCoreApplication();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  server.Crash();
  const QDeadlineTimer quick(5000);
  EXPECT_NONFATAL_FAILURE(server.MountStatus(QStringLiteral("/m.mp3")), "server started");
  EXPECT_FALSE(quick.hasExpired());
  EXPECT_TRUE(testdaemon::ServerDiedInThisTest());
  // Said once: later requests find it dead without failing the test again.
  EXPECT_TRUE(server.MountStatus(QStringLiteral("/m.mp3")).isEmpty());
}

TEST(IcecastServer, AFirstStartWhosePortWasTakenMeanwhileMovesToAnother)
{
  EnsureCoreApplication();
  IcecastServer server;
  // Someone else binds the probed port before the server does.
  QTcpServer taker;
  ASSERT_TRUE(taker.listen(QHostAddress::LocalHost, 0));
  server.port = taker.serverPort();
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  EXPECT_NE(server.port, taker.serverPort());
  EXPECT_FALSE(server.Get(QStringLiteral("/status-json.xsl")).isEmpty());
}

// scripts/setup runs before every suite, bench and run; another may be running beside it. Once the
// packages are there it touches no server, neither the machine's own nor another suite's.
TEST(ScriptsSetup, RunTwiceLeavesARunningTestServerAlone)
{
  EnsureCoreApplication();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(RunProgram({"bash", TUNZEL_SOURCE_DIR "/scripts/setup"}));
    EXPECT_FALSE(server.Get(QStringLiteral("/status-json.xsl")).isEmpty());
    EXPECT_FALSE(server.Died());
  }
}

} // namespace

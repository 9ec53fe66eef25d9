// The tests' own IRC servers, as every network test stands on them: a probed port that another
// program binds first moves the start to another port, and a server that dies in the middle of a
// test fails it at once with what it said, instead of leaving the test to wait out its patience.

#include "InspircdServer.h"
#include "IrcServer.h"
#include "support/QtApplication.h"
#include "support/TestDaemon.h"
#include "system/events/QtEventLoop.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class TestServers : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  /** Whether something answers on `port` of 127.0.0.1 at once. */
  static bool Answers(quint16 port)
  {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(5000);
  }

  /** A `Server` given a port that another program took before it could bind starts on another, and answers there. */
  template <typename Server>
  void StartsBesideATakenPort()
  {
    Server server(loop);
    QTcpServer taker;
    ASSERT_TRUE(taker.listen(QHostAddress::LocalHost, 0));
    server.port = taker.serverPort();
    ASSERT_TRUE(server.Start()) << server.error.toStdString();
    EXPECT_NE(server.port, taker.serverPort()) << server.Log().toStdString();
    EXPECT_TRUE(Answers(server.port));
  }

  platform::QtEventLoop loop;
};

TEST_F(TestServers, NgircdWhosePortWasTakenMeanwhileStartsOnAnother) { StartsBesideATakenPort<IrcServer>(); }

TEST_F(TestServers, InspircdWhosePortWasTakenMeanwhileStartsOnAnother) { StartsBesideATakenPort<InspircdServer>(); }

TEST_F(TestServers, NgircdThatDiesMidTestFailsItAtOnce)
{
  IrcServer server(loop);
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const double start = loop.Now();
  // A crash nobody asked for, as the machine's own init script once dealt out.
  EXPECT_NONFATAL_FAILURE(
      {
        ::kill(static_cast<pid_t>(server.ProcessId()), SIGKILL);
        EXPECT_FALSE(WaitFor(
            loop, [] { return false; }, 240.0));
      },
      "ngircd on port");
  EXPECT_LT(loop.Now() - start, 30.0) << "the wait ran on after the server's end";
  EXPECT_TRUE(testdaemon::ServerDiedInThisTest());
}

} // namespace

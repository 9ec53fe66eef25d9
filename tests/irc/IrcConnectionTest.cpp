// The IRC connection on its own against a loopback server of the test's: what it leaves behind when
// it goes while the server is still talking.

#include "platform/irc/IrcConnection.h"
#include "platform/irc/IrcMessage.h"
#include "support/QtApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

/**
 * Runs the loop one pass at a time (a pass handles what is ready, and what that posts waits for the
 * next) until `done` holds or a generous time has passed; says whether it held.
 */
template <typename Done>
bool RunUntil(Done done)
{
  QTimer wake; // a pass never waits long for an event
  wake.start(50);
  QDeadlineTimer deadline(30'000);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

TEST(IrcConnectionLifetime, DestroyedBetweenTwoBatchesOfAFloodItLeavesNothingBehindToRun)
{
  EnsureCoreApplication();
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  // More lines at once than one batch: after the first batch the rest is read from the loop.
  constexpr int kLines = 1000;
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray flood;
    for (int i = 0; i < kLines; ++i)
      flood += "PING :" + QByteArray::number(i) + "\r\n";
    peer->write(flood);
    peer->flush();
  });

  irc::IrcSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = server.serverPort();
  auto connection = std::make_unique<irc::IrcConnection>(settings);
  int received = 0;
  connection->onMessage = [&received](const irc::IrcMessage&) { ++received; };
  connection->Open();

  // A batch is done and the rest waits for the loop: the connection goes now (gracefully, as when
  // the room it belongs to goes), and its socket lingers to hand over what was written.
  ASSERT_TRUE(RunUntil([&received] { return received > 0; }));
  ASSERT_LT(received, kLines) << "the flood was read in one go; nothing was left for the loop";
  connection.reset();

  // What the connection had asked the loop to do for it must not run on it now.
  QDeadlineTimer settle(500);
  RunUntil([&settle] { return settle.hasExpired(); });
  EXPECT_LT(received, kLines);
}

} // namespace

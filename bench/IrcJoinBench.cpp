// A server floods the channel with JOINs of distinct members: the time and the processor time that
// tunzel's chat client on IRC spends until its member list holds them all. The server is a socket of
// this process on loopback; what it costs to write the lines is counted too.

#include "platform/aolclient/ChatClient.h"
#include "platform/irc/IrcRoom.h"
#include "system/events/QtEventLoop.h"
#include "system/win32/WindowTree.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <ctime>

namespace {

double ProcessSeconds()
{
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/** Runs the loop, asleep between its events, until `done` holds or 120 s have passed; whether it held. */
template <typename Done>
bool RunUntil(Done done)
{
  if (done())
    return true;
  QEventLoop waiting;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &waiting, [&] {
    if (done())
      waiting.quit();
  });
  check.start(5);
  QTimer::singleShot(120000, &waiting, &QEventLoop::quit);
  waiting.exec();
  return done();
}

void JoinFlood(benchmark::State& state)
{
  const int joins = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* peer = nullptr;
    QByteArray heard;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
      peer = server.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, &server, [&] { heard += peer->readAll(); });
    });

    platform::QtEventLoop loop;
    win32::WindowTree desktop;
    irc::IrcSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.serverPort();
    settings.room = QStringLiteral("lounge");
    settings.floodInterval = 0.0;
    irc::IrcRoom room(loop, settings);
    aolclient::ChatClient client(desktop, room);
    client.Start(QStringLiteral("Owner"), QStringLiteral("lounge"));
    if (!RunUntil([&] { return heard.contains("USER "); })) {
      state.SkipWithError("tunzel did not register");
      return;
    }
    peer->write(":srv 001 Owner :Welcome\r\n:srv 005 Owner CASEMAPPING=rfc1459 :are supported\r\n");
    if (!RunUntil([&] { return heard.contains("JOIN #lounge"); })) {
      state.SkipWithError("tunzel did not join");
      return;
    }
    peer->write(":Owner!o@h JOIN :#lounge\r\n:srv 353 Owner = #lounge :Owner\r\n:srv 366 Owner #lounge :End\r\n");
    RunUntil([&] { return client.RoomName() == QStringLiteral("lounge"); });

    QByteArray flood;
    for (int i = 0; i < joins; ++i)
      flood += ":member" + QByteArray::number(i) + "!u@h JOIN :#lounge\r\n";
    const double cpu = ProcessSeconds();
    QElapsedTimer wall;
    wall.start();
    peer->write(flood);
    const bool all = RunUntil([&] { return client.Members().size() == joins + 1; });
    const double spent = ProcessSeconds() - cpu;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    if (!all) {
      state.SkipWithError("the member list never held every member");
      return;
    }
    state.SetIterationTime(elapsed);
    state.counters["process_cpu_s"] = spent;
  }
}

BENCHMARK(JoinFlood)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// From the owner's ".count" line to tunzel's reply shown in the room, on the real Qt loop: the
// client sends the line, the chat monitor raises it as an event, the dispatcher runs the block and
// the reply is typed into the room.

#include "common/BenchData.h"
#include "common/Rig.h"

#include "form/Replies.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kTimeoutMs = 5000;

void CountReply(benchmark::State& state)
{
  bench::Rig rig;
  rig.form.File1.SetPath(bench::LibraryDir(1000));
  const QString reply = ReplyPrefix + QStringLiteral("total mp3s") + ReplySeparator + QStringLiteral("1000");
  QEventLoop* waiting = nullptr;
  double shown = 0;
  const platform::Subscription seen = rig.client.SubscribeLines([&](const QString& speaker, const QString& text) {
    if (speaker == bench::Rig::kOwner && text == reply) {
      shown = bench::Now();
      if (waiting)
        waiting->quit();
    }
  });

  bench::Samples latencies;
  for (auto _ : state) {
    shown = 0;
    QEventLoop loop;
    waiting = &loop;
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    const double typed = bench::Now();
    rig.client.TypeLine(QStringLiteral(".count"));
    if (shown == 0)
      loop.exec();
    waiting = nullptr;
    if (shown == 0) {
      state.SkipWithError("no reply to .count");
      return;
    }
    latencies.Add(shown - typed);
  }
  state.counters["tunzel_us"] = benchmark::Counter(latencies.Median() * 1e6);
}
BENCHMARK(CountReply)->Iterations(1000)->Unit(benchmark::kMicrosecond);

/** The same .count, typed while ".play" opens a ten-minute song: it waits for Open to return. */
void CountReplyWhileASongOpens(benchmark::State& state)
{
  bench::Rig rig;
  rig.form.File1.SetPath(bench::DataDir() + QStringLiteral("/songs"));
  const QString reply =
      ReplyPrefix + QStringLiteral("total mp3s") + ReplySeparator + QString::number(rig.form.File1.ListCount());
  const QString playing = ReplyPrefix + QStringLiteral("now playing");
  QEventLoop* waiting = nullptr;
  double shown = 0;
  bool announced = false;
  const platform::Subscription seen = rig.client.SubscribeLines([&](const QString& speaker, const QString& text) {
    if (speaker != bench::Rig::kOwner)
      return;
    if (text == reply)
      shown = bench::Now();
    if (text.startsWith(playing))
      announced = true;
    if (shown != 0 && announced && waiting)
      waiting->quit();
  });

  double typed = 0;
  rig.player.onOpen = [&] {
    typed = bench::Now();
    rig.client.TypeLine(QStringLiteral(".count"));
  };

  bench::Samples latencies;
  for (auto _ : state) {
    shown = 0;
    announced = false;
    QEventLoop loop;
    waiting = &loop;
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    rig.client.TypeLine(QStringLiteral(".play open600"));
    loop.exec();
    waiting = nullptr;
    if (shown == 0 || !announced) {
      state.SkipWithError("no reply to .count or to .play");
      return;
    }
    latencies.Add(shown - typed);
  }
  state.counters["tunzel_us"] = benchmark::Counter(latencies.Median() * 1e6);
}
BENCHMARK(CountReplyWhileASongOpens)->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

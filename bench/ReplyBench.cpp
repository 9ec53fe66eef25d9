// From the owner's ".count" line to tunzel's reply shown in the room, on the real Qt loop: the
// client sends the line, the chat monitor raises it as an event, the dispatcher runs the block and
// the reply is typed into the room.

#include "common/BenchData.h"
#include "common/Rig.h"

#include "form/Replies.h"
#include "platform/mediaplayer/RenderedAudioSink.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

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

/**
 * Watches the buffers the player hands to the device, on the audio thread: when the first one with
 * sound came, and, in the second from there, how many were part sound and part silence (a run of
 * 16 or more silent frames beside sound). Counters only, as a real-time receiver must.
 */
class FirstSecond final : public platform::RenderedAudioSink {
public:
  void Start()
  {
    m_first.store(0);
    m_frames.store(0);
    m_partSilent.store(0);
    m_done.store(false);
  }
  void Rendered(const float* frames, std::size_t count, int rate) noexcept override
  {
    if (m_done.load(std::memory_order_relaxed))
      return;
    bool sound = false;
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t f = 0; f < count; ++f) {
      const bool silent = frames[2 * f] == 0.0F && frames[2 * f + 1] == 0.0F;
      sound = sound || !silent;
      run = silent ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (m_first.load(std::memory_order_relaxed) == 0) {
      if (!sound)
        return;
      m_first.store(bench::Now(), std::memory_order_relaxed);
    }
    if (sound && longest >= 16)
      m_partSilent.fetch_add(1, std::memory_order_relaxed);
    const std::size_t heard = m_frames.load(std::memory_order_relaxed) + count;
    m_frames.store(heard, std::memory_order_relaxed);
    if (heard >= static_cast<std::size_t>(rate))
      m_done.store(true, std::memory_order_release);
  }
  bool Done() const { return m_done.load(std::memory_order_acquire); }
  double First() const { return m_first.load(std::memory_order_relaxed); }
  int PartSilent() const { return m_partSilent.load(std::memory_order_relaxed); }

private:
  std::atomic<double> m_first{0};
  std::atomic<std::size_t> m_frames{0};
  std::atomic<int> m_partSilent{0};
  std::atomic<bool> m_done{false};
};

/**
 * Types `line` as the owner and waits, dispatching, until `sink` has its first second of sound:
 * returns when the line was typed (bench::Now()), or -1 when no second came within the timeout.
 */
double TypeForFirstSecond(bench::Rig& rig, FirstSecond& sink, const QString& line)
{
  sink.Start();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (sink.Done())
      loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
  const double typed = bench::Now();
  rig.client.TypeLine(line);
  loop.exec();
  return sink.Done() ? typed : -1.0;
}

/**
 * The owner's ".play" to the first buffer of sound handed to the device, and the first second of the
 * song from there, over 20 starts: two 20 s songs in turn, at 44.1 and 48 kHz, so that every start
 * reopens the device at another rate (the start that once began with a sliver and a gap).
 */
void PlayToFirstSound(benchmark::State& state)
{
  bench::Rig rig;
  rig.form.File1.SetPath(bench::DataDir() + QStringLiteral("/songs"));
  FirstSecond sink;
  rig.player.Real().SetRenderedSink(&sink);
  bench::Samples latencies;
  double worst = 0;
  int partSilent = 0;
  int start = 0;
  for (auto _ : state) {
    const double typed = TypeForFirstSecond(
        rig, sink, start++ % 2 == 0 ? QStringLiteral(".play song20") : QStringLiteral(".play song48k"));
    if (typed < 0) {
      state.SkipWithError("no second of sound after .play");
      break;
    }
    latencies.Add(sink.First() - typed);
    worst = std::max(worst, sink.First() - typed);
    partSilent += sink.PartSilent();
  }
  rig.player.Real().SetRenderedSink(nullptr);
  state.counters["first_sound_ms"] = benchmark::Counter(latencies.Median() * 1e3);
  state.counters["worst_first_sound_ms"] = benchmark::Counter(worst * 1e3);
  state.counters["part_silent"] = benchmark::Counter(partSilent);
  state.counters["starts"] = benchmark::Counter(static_cast<double>(latencies.Count()));
}
BENCHMARK(PlayToFirstSound)->Iterations(20)->Unit(benchmark::kMillisecond);

/**
 * The same starts of a song never measured, with leveling off and on in turn (two starts of each,
 * one at each rate, then the other; the medians of each rate apart, 10 starts each): the file's modification time moves
 * before each start, so that the loudness cache never knows it and the meter measures it as it plays. The cache is a
 * folder of the benchmark's own.
 */
void PlayToFirstSoundLeveled(benchmark::State& state)
{
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  bench::Rig rig;
  const QString songs = bench::DataDir() + QStringLiteral("/songs");
  rig.form.File1.SetPath(songs);
  FirstSecond sink;
  rig.player.Real().SetRenderedSink(&sink);
  bench::Samples latencies[2][2]; // by leveling, then by song (rate)
  int start = 0;
  int measured = 0;
  for (auto _ : state) {
    const bool leveling = (start / 2) % 2 == 1;
    const int which = start % 2;
    const QString song = which == 0 ? QStringLiteral("song20") : QStringLiteral("song48k");
    ++start;
    rig.player.Real().SetLeveling(leveling);
    std::error_code error;
    std::filesystem::last_write_time(
        std::filesystem::path((songs + u'/' + song + QStringLiteral(".mp3")).toStdString()),
        std::filesystem::file_time_type::clock::now() + std::chrono::seconds(start), error);
    if (error) {
      state.SkipWithError("cannot touch the song");
      break;
    }
    const double typed = TypeForFirstSecond(rig, sink, QStringLiteral(".play ") + song);
    if (typed < 0) {
      state.SkipWithError("no second of sound after .play");
      break;
    }
    latencies[leveling ? 1 : 0][which].Add(sink.First() - typed);
    if (leveling && rig.player.Real().Level())
      ++measured; // its gain known a second into it
  }
  rig.player.Real().SetRenderedSink(nullptr);
  rig.player.Real().SetLeveling(false);
  // Each rate apart: the first sound comes about one device buffer after the device opens, and the
  // two rates' buffers last 46 and 43 ms.
  state.counters["off_44k_ms"] = benchmark::Counter(latencies[0][0].Median() * 1e3);
  state.counters["on_44k_ms"] = benchmark::Counter(latencies[1][0].Median() * 1e3);
  state.counters["off_48k_ms"] = benchmark::Counter(latencies[0][1].Median() * 1e3);
  state.counters["on_48k_ms"] = benchmark::Counter(latencies[1][1].Median() * 1e3);
  state.counters["starts"] = benchmark::Counter(static_cast<double>(latencies[0][0].Count() + latencies[0][1].Count() +
                                                                    latencies[1][0].Count() + latencies[1][1].Count()));
  state.counters["measured"] = benchmark::Counter(measured);
}
BENCHMARK(PlayToFirstSoundLeveled)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

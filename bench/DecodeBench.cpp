// Decoding one whole MP3 file as fast as it goes through the player's decode path (open, the full
// length scan that the decoder side runs while a song plays, then reads of one ring block each)
// against `mpg123 -t`, start to exit. The medians are of processor time (this thread's; the
// process's user and system time) and of wall time; open_ms is the part spent opening and scanning.
//
// OpenTenMinuteSong: Mpg123Player::Open of a ten-minute song as the event loop sees it, the wall
// time of the call (on whatever SDL driver the environment names).

#include "common/BenchData.h"

#include "platform/mediaplayer/Decoders.h"
#include "platform/mediaplayer/FrameRing.h"
#include "platform/mediaplayer/Mpg123Player.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

/** Frames per read: one block of the player's ring. */
constexpr std::size_t kReadFrames = platform::FrameRing::kBlockFrames;

void DecodeWholeSong(benchmark::State& state)
{
  const QString song = bench::SongFile(QStringLiteral("decode.mp3"));
  const std::vector<std::string> mpg123 = {"mpg123", "-q", "-t", song.toStdString()};
  std::vector<float> buffer(kReadFrames * platform::Decoder::kChannels);
  bench::Samples decodes;
  bench::Samples anchor;
  bench::Samples opens;
  bench::Samples decodesWall;
  bench::Samples anchorWall;
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::Now();
    const double startCpu = bench::ThreadCpu();
    const std::unique_ptr<platform::Decoder> decoder = platform::OpenDecoder(song);
    if (!decoder) {
      state.SkipWithError("the decoder could not open the song");
      return;
    }
    const std::atomic<bool> never{false};
    const std::optional<std::int64_t> length = decoder->MeasureLength(never);
    opens.Add(bench::ThreadCpu() - startCpu);
    std::int64_t frames = 0;
    for (;;) {
      const platform::Decoder::ReadResult read = decoder->Read(buffer.data(), kReadFrames);
      frames += static_cast<std::int64_t>(read.frames);
      if (read.end)
        break;
    }
    benchmark::DoNotOptimize(buffer.data());
    decodes.Add(bench::ThreadCpu() - startCpu);
    decodesWall.Add(bench::Now() - start);
    if (!length || frames != *length) {
      state.SkipWithError("the decoder yielded another number of frames than it measured");
      return;
    }
    seconds = static_cast<double>(frames) / static_cast<double>(decoder->Rate());
    const bench::ProcessCost cost = bench::RunProcess(mpg123);
    if (!cost.ok) {
      state.SkipWithError("mpg123 -t failed");
      return;
    }
    anchor.Add(cost.cpuSeconds);
    anchorWall.Add(cost.wallSeconds);
  }
  bench::Report(state, "tunzel_ms", decodes);
  bench::Report(state, "anchor_ms", anchor);
  bench::Report(state, "open_ms", opens);
  bench::Report(state, "tunzel_wall_ms", decodesWall);
  bench::Report(state, "anchor_wall_ms", anchorWall);
  state.counters["song_s"] = seconds;
}
BENCHMARK(DecodeWholeSong)->Iterations(11)->Unit(benchmark::kMillisecond);

void OpenTenMinuteSong(benchmark::State& state)
{
  const QString song = bench::SongFile(QStringLiteral("open600.mp3"));
  platform::Mpg123Player player;
  bench::Samples opens;
  double duration = 0;
  for (auto _ : state) {
    // From the second on, each Open finds the song of the one before playing, as it does in use.
    const double start = bench::Now();
    const bool opened = player.Open(song);
    opens.Add(bench::Now() - start);
    if (!opened) {
      state.SkipWithError("the player could not open the song");
      return;
    }
    // The exact length arrives within the reply's one-second wait.
    const double until = bench::Now() + 1.0;
    while (bench::Now() < until && player.Duration() < 599.0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    duration = player.Duration();
  }
  bench::Report(state, "open_wall_ms", opens);
  state.counters["duration_s"] = duration;
}
BENCHMARK(OpenTenMinuteSong)->Iterations(21)->Unit(benchmark::kMillisecond);

} // namespace

// Decoding one whole MP3 file as fast as it goes through the player's decode path (open with the
// full length scan, then reads of one device buffer each) against `mpg123 -t`, start to exit. The
// medians are of processor time (this thread's; the process's user and system time) and of wall
// time; open_ms is the part of the decoding thread's time spent opening and scanning.

#include "common/BenchData.h"

#include "platform/mediaplayer/Mpg123Decoder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

/** Frames per read: one device buffer of the player at 44.1 kHz. */
constexpr std::size_t kReadFrames = 512;

void DecodeWholeSong(benchmark::State& state)
{
  const QString song = bench::SongFile(QStringLiteral("decode.mp3"));
  const std::vector<std::string> mpg123 = {"mpg123", "-q", "-t", song.toStdString()};
  std::vector<float> buffer(kReadFrames * platform::Mpg123Decoder::kChannels);
  bench::Samples decodes;
  bench::Samples anchor;
  bench::Samples opens;
  bench::Samples decodesWall;
  bench::Samples anchorWall;
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::Now();
    const double startCpu = bench::ThreadCpu();
    const std::unique_ptr<platform::Mpg123Decoder> decoder = platform::Mpg123Decoder::Open(song);
    opens.Add(bench::ThreadCpu() - startCpu);
    if (!decoder) {
      state.SkipWithError("the decoder could not open the song");
      return;
    }
    std::int64_t frames = 0;
    for (;;) {
      const platform::Mpg123Decoder::ReadResult read = decoder->Read(buffer.data(), kReadFrames);
      frames += static_cast<std::int64_t>(read.frames);
      if (read.end)
        break;
    }
    benchmark::DoNotOptimize(buffer.data());
    decodes.Add(bench::ThreadCpu() - startCpu);
    decodesWall.Add(bench::Now() - start);
    if (frames != decoder->Length()) {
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

} // namespace

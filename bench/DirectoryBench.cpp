// Reading a library directory into File1 (setting its Path) against
// `find DIR -maxdepth 1 -iname '*.mp3' | sort`, both processes from start to exit. The medians are of
// processor time (the reading thread's; both processes' user and system time) and of wall time.

#include "common/BenchData.h"

#include "library/FileList.h"

#include <benchmark/benchmark.h>

namespace {

void ReadLibraryDirectory(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const QString dir = bench::LibraryDir(count);
  const std::vector<std::string> find = {"find", dir.toStdString(), "-maxdepth", "1", "-iname", "*.mp3"};
  const std::vector<std::string> sort = {"sort"};
  FileList files;
  bench::Samples reads;
  bench::Samples anchor;
  bench::Samples readsWall;
  bench::Samples anchorWall;
  for (auto _ : state) {
    const double start = bench::Now();
    const double startCpu = bench::ThreadCpu();
    files.SetPath(dir);
    reads.Add(bench::ThreadCpu() - startCpu);
    readsWall.Add(bench::Now() - start);
    const bench::ProcessCost cost = bench::RunPipeline(find, sort);
    if (!cost.ok) {
      state.SkipWithError("find | sort failed");
      return;
    }
    anchor.Add(cost.cpuSeconds);
    anchorWall.Add(cost.wallSeconds);
  }
  if (files.ListCount() != count)
    state.SkipWithError("File1 does not list every file of the library");
  bench::Report(state, "tunzel_ms", reads);
  bench::Report(state, "anchor_ms", anchor);
  bench::Report(state, "tunzel_wall_ms", readsWall);
  bench::Report(state, "anchor_wall_ms", anchorWall);
  state.counters["entries"] = files.ListCount();
}
BENCHMARK(ReadLibraryDirectory)->Arg(100000)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

// One song lookup (FindSongs, as ".play" runs it) over libraries of 1,000 to 100,000 names, against
// the floor: a plain substring scan over the same names lowered beforehand, timed in the same loop.
// The medians are of the processor time of the thread (tunzel_ms, anchor_ms) and of the wall time.

#include "common/BenchData.h"
#include "common/Rig.h"

#include "engine/SongLookup.h"

#include <benchmark/benchmark.h>

namespace {

void FindSongsInLibrary(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  bench::Rig rig;
  rig.form.File1.SetPath(bench::LibraryDir(count));
  if (rig.form.File1.ListCount() != count) {
    state.SkipWithError("the library does not hold the expected number of files");
    return;
  }
  QStringList lowered;
  lowered.reserve(count);
  for (const QString& name : rig.form.File1.Entries())
    lowered.append(name.toLower());
  const QString search = bench::kRareWord;
  const QString loweredSearch = search.toLower();

  bench::Samples lookups;
  bench::Samples floor;
  bench::Samples lookupsWall;
  bench::Samples floorWall;
  int matches = 0;
  int floorMatches = 0;
  for (auto _ : state) {
    const double start = bench::Now();
    const double startCpu = bench::ThreadCpu();
    matches = FindSongs(rig.form, search);
    const double lookedCpu = bench::ThreadCpu();
    const double looked = bench::Now();
    floorMatches = 0;
    for (const QString& name : lowered)
      if (name.contains(loweredSearch, Qt::CaseSensitive))
        ++floorMatches;
    benchmark::DoNotOptimize(floorMatches);
    const double scannedCpu = bench::ThreadCpu();
    const double scanned = bench::Now();
    lookups.Add(lookedCpu - startCpu);
    floor.Add(scannedCpu - lookedCpu);
    lookupsWall.Add(looked - start);
    floorWall.Add(scanned - looked);
  }
  if (matches != floorMatches)
    state.SkipWithError("the lookup and the floor found different numbers of names");
  bench::Report(state, "tunzel_ms", lookups);
  bench::Report(state, "anchor_ms", floor);
  bench::Report(state, "tunzel_wall_ms", lookupsWall);
  bench::Report(state, "anchor_wall_ms", floorWall);
  state.counters["matches"] = matches;
}
BENCHMARK(FindSongsInLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(101)->Unit(benchmark::kMillisecond);

} // namespace

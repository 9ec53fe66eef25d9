// One song lookup (FindSongs, as ".play" runs it) over libraries of 1,000 to 100,000 names, against
// two floors timed in the same loop over the same names lowered beforehand: QString::contains on
// each (anchor_ms), and the honest floor, a plain byte search (std::string_view::find) over their
// UTF-8 bytes (bytes_ms). The medians are of the processor time of the thread and of the wall time.

#include "common/BenchData.h"
#include "common/Rig.h"

#include "commands/songs/SongLookup.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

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
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(count));
  for (const QString& name : lowered)
    bytes.push_back(name.toStdString());
  const std::string byteSearch = loweredSearch.toStdString();
  bench::Samples byteFloor;
  int byteMatches = 0;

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
    byteMatches = 0;
    for (const std::string& name : bytes)
      if (std::string_view(name).find(byteSearch) != std::string_view::npos)
        ++byteMatches;
    benchmark::DoNotOptimize(byteMatches);
    byteFloor.Add(bench::ThreadCpu() - scannedCpu);
    lookups.Add(lookedCpu - startCpu);
    floor.Add(scannedCpu - lookedCpu);
    lookupsWall.Add(looked - start);
    floorWall.Add(scanned - looked);
  }
  if (matches != floorMatches || matches != byteMatches)
    state.SkipWithError("the lookup and the floor found different numbers of names");
  bench::Report(state, "tunzel_ms", lookups);
  bench::Report(state, "anchor_ms", floor);
  bench::Report(state, "bytes_ms", byteFloor);
  bench::Report(state, "tunzel_wall_ms", lookupsWall);
  bench::Report(state, "anchor_wall_ms", floorWall);
  state.counters["matches"] = matches;
}
BENCHMARK(FindSongsInLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(101)->Unit(benchmark::kMillisecond);

} // namespace

// Reading a library directory into File1 (setting its Path) against
// `find DIR -maxdepth 1 -iname '*.mp3' | sort`, both processes from start to exit. The medians are of
// processor time (the reading thread's; both processes' user and system time) and of wall time.
// The floor (c_ms) is plain C in this thread: readdir, keep the names ending in ".mp3" in any case,
// qsort them with strcasecmp. ReadMillionFiles reads a library of a million files against that
// floor alone.

#include "common/BenchData.h"

#include "form/FileList.h"
#include "platform/mediaplayer/Mpg123Player.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int CompareNames(const void* a, const void* b)
{
  return strcasecmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

/** The C floor: the names of the MP3 files of `dir`, sorted without regard to case. */
std::size_t ReadAndSortInC(const char* dir)
{
  DIR* listing = opendir(dir);
  if (listing == nullptr)
    return 0;
  std::vector<char*> names;
  while (const dirent* entry = readdir(listing)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length >= 4 && strcasecmp(entry->d_name + length - 4, ".mp3") == 0 && entry->d_type == DT_REG)
      names.push_back(strdup(entry->d_name));
  }
  closedir(listing);
  std::qsort(names.data(), names.size(), sizeof(char*), &CompareNames);
  const std::size_t count = names.size();
  for (char* name : names)
    std::free(name);
  return count;
}

void ReadLibraryDirectory(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const QString dir = bench::LibraryDir(count);
  const std::vector<std::string> find = {"find", dir.toStdString(), "-maxdepth", "1", "-iname", "*.mp3"};
  const std::vector<std::string> sort = {"sort"};
  FileList files(platform::Mpg123Player::PlayableExtensions());
  bench::Samples reads;
  bench::Samples anchor;
  bench::Samples readsWall;
  bench::Samples anchorWall;
  bench::Samples floor;
  const std::string native = dir.toStdString();
  std::size_t floorCount = 0;
  for (auto _ : state) {
    const double start = bench::Now();
    const double startCpu = bench::ThreadCpu();
    files.SetPath(dir);
    reads.Add(bench::ThreadCpu() - startCpu);
    readsWall.Add(bench::Now() - start);
    const double floorCpu = bench::ThreadCpu();
    floorCount = ReadAndSortInC(native.c_str());
    floor.Add(bench::ThreadCpu() - floorCpu);
    const bench::ProcessCost cost = bench::RunPipeline(find, sort);
    if (!cost.ok) {
      state.SkipWithError("find | sort failed");
      return;
    }
    anchor.Add(cost.cpuSeconds);
    anchorWall.Add(cost.wallSeconds);
  }
  if (files.ListCount() != count || floorCount != static_cast<std::size_t>(count))
    state.SkipWithError("File1 does not list every file of the library");
  bench::Report(state, "tunzel_ms", reads);
  bench::Report(state, "anchor_ms", anchor);
  bench::Report(state, "c_ms", floor);
  bench::Report(state, "tunzel_wall_ms", readsWall);
  bench::Report(state, "anchor_wall_ms", anchorWall);
  state.counters["entries"] = files.ListCount();
}
BENCHMARK(ReadLibraryDirectory)->Arg(100000)->Iterations(15)->Unit(benchmark::kMillisecond);

// The same read of a library of a million files against the C floor alone (find | sort would take
// most of the run): processor time of this thread, medians of 5.
void ReadMillionFiles(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const QString dir = bench::LibraryDir(count);
  FileList files(platform::Mpg123Player::PlayableExtensions());
  bench::Samples reads;
  bench::Samples floor;
  const std::string native = dir.toStdString();
  std::size_t floorCount = 0;
  for (auto _ : state) {
    const double startCpu = bench::ThreadCpu();
    files.SetPath(dir);
    reads.Add(bench::ThreadCpu() - startCpu);
    const double floorCpu = bench::ThreadCpu();
    floorCount = ReadAndSortInC(native.c_str());
    floor.Add(bench::ThreadCpu() - floorCpu);
  }
  if (files.ListCount() != count || floorCount != static_cast<std::size_t>(count))
    state.SkipWithError("File1 does not list every file of the library");
  bench::Report(state, "tunzel_ms", reads);
  bench::Report(state, "c_ms", floor);
  state.counters["entries"] = files.ListCount();
}
BENCHMARK(ReadMillionFiles)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// The main() of every benchmark program: the Qt application that the loop and the file names need
// (with widgets on the offscreen platform for the programs that measure a window), then Google
// Benchmark.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#if TUNZEL_BENCH_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv)
{
#if TUNZEL_BENCH_WIDGETS
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace bench {

/** Occurs in one name in a thousand of every library, always in lower case: the lookup's search. */
inline const QString kRareWord = QStringLiteral("zebra");
/** Occurs in one name in fifty (20 of the 1,000-file library): the search of the paced listing. */
inline const QString kListingWord = QStringLiteral("quartz");

/**
 * The file names of a library of `count` files, the same on every run: "artist - words 000123.mp3",
 * a third of them with a capital letter, one in fifty ending in ".MP3".
 */
QStringList LibraryNames(int count);

/**
 * The folder that scripts/bench fills (TUNZEL_BENCH_DATA): libraries/<count>/ with empty files
 * named by LibraryNames, songs/ with real MP3 files. Ends the program with a message when unset.
 */
QString DataDir();
QString LibraryDir(int count);
QString SongFile(const QString& name);

/** What one finished outside process cost. */
struct ProcessCost {
  bool ok = false;        ///< started, and every process exited with status 0
  double wallSeconds = 0; ///< from the first start to the last exit
  double cpuSeconds = 0;  ///< user and system time of all processes
};

/** Runs `argv` (looked up on PATH) with standard input and output on /dev/null, and waits for it. */
ProcessCost RunProcess(const std::vector<std::string>& argv);

/** Runs `first | second`, the second's output going to /dev/null, and waits for both. */
ProcessCost RunPipeline(const std::vector<std::string>& first, const std::vector<std::string>& second);

/** Times of single runs in seconds, for the median that the table reports. */
class Samples {
public:
  void Add(double seconds) { m_values.push_back(seconds); }
  double Median() const;
  std::size_t Count() const { return m_values.size(); }

private:
  std::vector<double> m_values;
};

/** Publishes a median as the counter `name`, in milliseconds. */
void Report(benchmark::State& state, const char* name, const Samples& samples);

/** Seconds on a monotonic clock. */
double Now();

/** Processor seconds that the calling thread has used. */
double ThreadCpu();

} // namespace bench

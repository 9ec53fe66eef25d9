/*
 * Generates the names and paths of the benchmark data and times the outside programs that tunzel
 * is compared with. A run goes from Spawn, which puts a child's input and output on given
 * descriptors, to Reap, which waits for it and adds its processor time to a ProcessCost.
 * RunProcess does this for one child, RunPipeline for two joined by a pipe. Failures are printed
 * and come back as a cost whose ok is false, except that a missing data folder ends the program.
 */
#include "common/BenchData.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace bench {

namespace {

// LibraryNames picks from both tables by index, so reordering or resizing either changes the
// generated names. No entry may contain kRareWord or kListingWord, or their promised frequencies
// would no longer hold.
constexpr std::array kArtists = {"abba",       "the cure",  "nirvana", "blondie",   "kraftwerk", "portishead",
                                 "bjork",      "air",       "moby",    "radiohead", "madonna",   "prince",
                                 "the smiths", "new order", "pixies",  "beck"};
constexpr std::array kWords = {"love",  "night",  "heart", "dance", "rain",  "summer", "dream", "fire",
                               "river", "blue",   "gold",  "train", "road",  "light",  "sky",   "song",
                               "moon",  "stone",  "city",  "girl",  "boy",   "time",   "home",  "wild",
                               "angel", "winter", "sugar", "ocean", "storm", "shadow", "party", "kiss"};

// Raises the first letter alone, so "the cure" becomes "The cure"; text must not be empty.
QString Capitalised(const char* text)
{
  QString word = QString::fromLatin1(text);
  word[0] = word[0].toUpper();
  return word;
}

/** Closes the descriptor when it goes. */
class Descriptor {
public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  // Closes early; the -1 keeps the destructor from closing the same number again, which might by
  // then belong to another file.
  void reset()
  {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }

private:
  int m_fd;
};

// The pointers lead into the strings of argv, which must outlive the result. The closing null
// marks the end of the list for posix_spawnp.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv)
{
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

/** Starts `argv` with the given standard input and output; -1 when it could not be started. */
pid_t Spawn(const std::vector<std::string>& argv, int in, int out)
{
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return -1;
  // The copies made in the child do not inherit close-on-exec, so they survive the exec while the
  // originals close.
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  std::vector<char*> args = ArgumentVector(argv);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, hence strerror(result) and not errno.
  if (result != 0) {
    std::fprintf(stderr, "bench: posix_spawnp %s: %s\n", args[0], std::strerror(result));
    return -1;
  }
  return pid;
}

/** Waits for `pid`; adds its processor time; false unless it exited with status 0. */
bool Reap(pid_t pid, ProcessCost& cost)
{
  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    waited = ::wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) {
    std::fprintf(stderr, "bench: wait4: %s\n", std::strerror(errno));
    return false;
  }
  // Added, not assigned, so that RunPipeline can sum both children in one cost.
  cost.cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

QStringList LibraryNames(int count)
{
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    // For i = 17: artist 17 % 16 = 1, words 17 / 7 = 2 and (17 * 13 + 5) % 32 = 2, and the rare
    // word, giving "the cure - heart heart zebra 000017.mp3".
    const char* artistText = kArtists[static_cast<std::size_t>(i) % kArtists.size()];
    const QString artist = i % 3 == 0 ? Capitalised(artistText) : QString::fromLatin1(artistText);
    // Two title words picked by different strides, so that the pairs vary across the library.
    QString title = QString::fromLatin1(kWords[static_cast<std::size_t>(i / 7) % kWords.size()]) + u' ' +
                    QString::fromLatin1(kWords[static_cast<std::size_t>(i * 13 + 5) % kWords.size()]);
    // The remainders 17, 3 and 11 differ modulo 50, so the rare word, the listing word and the
    // ".MP3" ending never meet in one name.
    if (i % 1000 == 17)
      title += u' ' + kRareWord;
    if (i % 50 == 3)
      title += u' ' + kListingWord;
    const QString extension = i % 50 == 11 ? QStringLiteral(".MP3") : QStringLiteral(".mp3");
    names.append(artist + QStringLiteral(" - ") + title + QStringLiteral(" %1").arg(i, 6, 10, QChar(u'0')) + extension);
  }
  return names;
}

QString DataDir()
{
  const QString dir = qEnvironmentVariable("TUNZEL_BENCH_DATA");
  if (dir.isEmpty() || !QDir(dir).exists()) {
    std::fprintf(stderr, "bench: TUNZEL_BENCH_DATA must name the folder that scripts/bench fills\n");
    std::exit(2);
  }
  return dir;
}

QString LibraryDir(int count) { return DataDir() + QStringLiteral("/libraries/%1").arg(count); }

QString SongFile(const QString& name) { return DataDir() + QStringLiteral("/songs/") + name; }

ProcessCost RunProcess(const std::vector<std::string>& argv)
{
  ProcessCost cost;
  const Descriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) {
    std::perror("bench: open /dev/null");
    return cost;
  }
  const double start = Now();
  const pid_t pid = Spawn(argv, null.get(), null.get());
  if (pid < 0)
    return cost;
  cost.ok = Reap(pid, cost);
  cost.wallSeconds = Now() - start;
  return cost;
}

ProcessCost RunPipeline(const std::vector<std::string>& first, const std::vector<std::string>& second)
{
  ProcessCost cost;
  const Descriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int ends[2];
  // Without O_CLOEXEC the consumer would inherit its own copy of the write end and wait forever
  // for the end of its input.
  if (null.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("bench: open /dev/null or pipe2");
    return cost;
  }
  Descriptor readEnd(ends[0]);
  Descriptor writeEnd(ends[1]);
  const double start = Now();
  const pid_t producer = Spawn(first, null.get(), writeEnd.get());
  const pid_t consumer = producer < 0 ? -1 : Spawn(second, readEnd.get(), null.get());
  // Only the children hold the pipe from here on, so the consumer sees the end of its input.
  readEnd.reset();
  writeEnd.reset();
  bool ok = producer >= 0 && consumer >= 0;
  // Reap stands left of && so that it runs even after a failure: a child that did start is still
  // waited for and its time counted.
  if (producer >= 0)
    ok = Reap(producer, cost) && ok;
  if (consumer >= 0)
    ok = Reap(consumer, cost) && ok;
  cost.ok = ok;
  cost.wallSeconds = Now() - start;
  return cost;
}

double Samples::Median() const
{
  if (m_values.empty())
    return 0.0;
  std::vector<double> sorted = m_values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  // An even number of samples gives the mean of the middle two: 1, 2, 3 and 10 give 2.5.
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
}

void Report(benchmark::State& state, const char* name, const Samples& samples)
{
  state.counters[name] = benchmark::Counter(samples.Median() * 1e3);
}

double ThreadCpu()
{
  // This clock stands still while the thread sleeps or waits and leaves out other threads, so both
  // readings of a difference must come from the same thread.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

} // namespace bench

// The whole program against what another member or a hostile file can do to it: controls that would
// talk to the owner's terminal, a FIFO where a song should be, and an output that is never read.

#include "support/Console.h"
#include "support/RunningConsole.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Generous: the machines are shared and the sanitizers are slow.
constexpr int kPatienceMs = 60000;

bool ActsOnTerminal(char16_t c)
{
  return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

class MembersControls : public ::testing::TestWithParam<bool> {};

TEST_P(MembersControls, NeverReachStandardOutput)
{
  Console console;
  RunningConsole running(console, {}, GetParam());
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(running.WaitForLine([](const QString& line) { return line.contains(QStringLiteral("load [")); }));
  // CSI and OSC as C1 controls and as escapes, a bell, a line break, and the bidirectional controls.
  running.Say(QStringLiteral("/as Ev\u009Bil\u202E <b>csi\u009B2Jp</b>\u009D0;osc\u009C \u001B[31mred\u0007 "
                             "\u0085nel \u202Aa\u202Bb\u202Cc\u202Dd\u202Ee \u2066f\u2067g\u2068h\u2069end"));
  running.Say(QStringLiteral(".count"));
  ASSERT_TRUE(running.WaitForLine([](const QString& line) { return line.contains(QStringLiteral("total mp3s")); }));

  const QStringList member = running.out.filter(QStringLiteral("csi"));
  ASSERT_EQ(member.size(), 1) << running.out.join(u'\n').toStdString();
  EXPECT_THAT(member.first().toStdString(), ::testing::HasSubstr("end"));
  for (const QString& line : running.out)
    for (const QChar c : line)
      ASSERT_FALSE(ActsOnTerminal(c.unicode())) << "U+" << std::hex << int(c.unicode()) << " in " << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Console, MembersControls, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& raw) { return raw.param ? "Raw" : "AsOnATerminal"; });

/** Where the FIFO is: a name the library's lower-cased entry opens first, or a listed file swapped. */
struct FifoPlace {
  const char* name;
  /** The song the command asks for. */
  const char* song;
  /** Changes the music folder after ".dir" has listed it. */
  std::function<void(const QString& music)> afterListing;
};

void MakeFifo(const QString& path)
{
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
}

const FifoPlace kPlaces[] = {
    {"BesideTheSong", "song", [](const QString&) {}},
    {"SwappedInAfterTheListing", "other",
     [](const QString& music) {
       const QString other = music + QStringLiteral("/other.mp3");
       ASSERT_TRUE(QFile::remove(other));
       MakeFifo(other);
     }},
};

/** A command that opens the song it names, and the start of its last reply when that is a FIFO. */
struct FifoCommand {
  const char* word;
  const char* lastReply; // "%1": the song's name
};

const FifoCommand kCommands[] = {
    {".inf", "comments \u203A [none]"},
    {".play", "error \u203A <b>%1</b> could not be played."},
    {".loop", "error \u203A <b>%1</b> could not be played."},
    {".rnd", "error \u203A <b>%1</b> could not be played."},
};

void PrintTo(const FifoPlace& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FifoCommand& c, std::ostream* os) { *os << c.word; }

class AFifoForASong : public ::testing::TestWithParam<std::tuple<FifoCommand, FifoPlace>> {};

TEST_P(AFifoForASong, IsAnsweredAndTheProgramStaysAwake)
{
  const auto& [command, place] = GetParam();
  Console console;
  const QString music = console.Folder(QStringLiteral("Music"));
  ASSERT_TRUE(QFile(music + QStringLiteral("/Song.mp3")).open(QIODevice::WriteOnly));
  MakeFifo(music + QStringLiteral("/song.mp3")); // what the library's lower-cased name opens first
  ASSERT_TRUE(QFile(music + QStringLiteral("/other.mp3")).open(QIODevice::WriteOnly));

  RunningConsole running(console);
  ASSERT_TRUE(running.Started());
  running.Say(QStringLiteral(".dir ") + music);
  ASSERT_TRUE(running.WaitForReply(QStringLiteral("mp3 directory")));
  place.afterListing(music);

  // A blocking open would hold the program for good: nothing after it would ever be answered.
  QElapsedTimer answered;
  answered.start();
  running.Say(QString::fromUtf8(command.word) + u' ' + QString::fromUtf8(place.song));
  running.Say(QStringLiteral("/during .count"));
  ASSERT_TRUE(running.WaitForReply(QStringLiteral("total mp3s"))) << running.out.join(u'\n').toStdString();
  RecordProperty("count_answered_ms", static_cast<int>(answered.elapsed()));
  const QString last = QString::fromUtf8(command.lastReply).arg(QString::fromUtf8(place.song));
  ASSERT_TRUE(running.WaitForReply(last)) << running.out.join(u'\n').toStdString();
  EXPECT_THAT(running.err.toStdString(), ::testing::HasSubstr("not a regular file"));
}

INSTANTIATE_TEST_SUITE_P(Commands, AFifoForASong,
                         ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::ValuesIn(kPlaces)),
                         [](const ::testing::TestParamInfo<std::tuple<FifoCommand, FifoPlace>>& c) {
                           return std::string(std::get<0>(c.param).word + 1) + std::get<1>(c.param).name;
                         });

/**
 * tunzel started on pipes of the test's own: the test writes its input, may fill its output, and
 * keeps a second descriptor of each end it hands over, to see what the program leaves on them.
 */
class PipedTunzel {
public:
  explicit PipedTunzel(const Console& console)
  {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      return;
    m_inRead = in[0], m_in = in[1], m_out = out[0], m_outWrite = out[1], m_err = err[0];
    ::fcntl(m_out, F_SETPIPE_SZ, 4096);  // a small output fills at once
    ::fcntl(m_out, F_SETFL, O_NONBLOCK); // the test's end only
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> environment;
    for (const QString& variable : console.environment.toStringList())
      environment.push_back(variable.toStdString());
    std::vector<char*> envp;
    for (std::string& variable : environment)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string binary = TUNZEL_BINARY, consoleOption = "--console", rawOption = "--raw";
    char* argv[] = {binary.data(), consoleOption.data(), rawOption.data(), nullptr};
    // The signals the test sends have their default disposition in the program, even where the
    // test itself was started with SIGINT ignored (in the background of a shell without job control).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    m_started = posix_spawn(&m_pid, binary.c_str(), &actions, &attributes, argv, envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
  }

  ~PipedTunzel()
  {
    if (m_started && !m_ended) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    for (const int fd : {m_inRead, m_in, m_out, m_outWrite, m_err})
      if (fd >= 0)
        ::close(fd);
  }
  PipedTunzel(const PipedTunzel&) = delete;
  PipedTunzel& operator=(const PipedTunzel&) = delete;

  bool Started() const { return m_started; }

  /** Waits for the first output, the load line, and reads away whatever has come. */
  bool WaitForOutput()
  {
    pollfd out{m_out, POLLIN, 0};
    if (::poll(&out, 1, kPatienceMs) != 1)
      return false;
    char buffer[4096];
    while (::read(m_out, buffer, sizeof buffer) > 0) {
    }
    return true;
  }

  /** Fills the output pipe, as a terminal that is never read, or paused, does. */
  void FillOutput()
  {
    const int flags = ::fcntl(m_outWrite, F_GETFL);
    ::fcntl(m_outWrite, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(512, 'x');
    while (::write(m_outWrite, chunk.data(), chunk.size()) > 0) {
    }
    ::fcntl(m_outWrite, F_SETFL, flags);
  }

  void Type(const std::string& line) { ASSERT_EQ(::write(m_in, line.data(), line.size()), ssize_t(line.size())); }
  void CloseInput() { ::close(std::exchange(m_in, -1)); }
  void Signal(int signal) { ::kill(m_pid, signal); }

  /**
   * Waits for the program to end, reading its output meanwhile unless `readOutput` is false; the
   * end is seen as the end of its standard error. False if it did not end in a generous time.
   */
  bool WaitForEnd(bool readOutput)
  {
    ::close(std::exchange(m_outWrite, -1));
    QElapsedTimer waited;
    waited.start();
    char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{m_err, POLLIN, 0}, {m_out, static_cast<short>(readOutput ? POLLIN : 0), 0}};
      const qint64 left = kPatienceMs - waited.elapsed();
      if (left <= 0 || ::poll(fds, readOutput ? 2 : 1, static_cast<int>(left)) <= 0)
        return false;
      if (readOutput && (fds[1].revents & POLLIN))
        while (::read(m_out, buffer, sizeof buffer) > 0) {
        }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = ::read(m_err, buffer, sizeof buffer);
        if (n > 0)
          errors.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
          break;
      }
    }
    m_ended = ::waitpid(m_pid, &status, 0) == m_pid;
    return m_ended;
  }

  /** Whether the program's standard input is still non-blocking (it shares the flags with the test's copy). */
  bool InputLeftNonBlocking() const { return (::fcntl(m_inRead, F_GETFL) & O_NONBLOCK) != 0; }

  int status = 0;
  std::string errors;

private:
  pid_t m_pid = -1;
  bool m_started = false;
  bool m_ended = false;
  int m_inRead = -1, m_in = -1, m_out = -1, m_outWrite = -1, m_err = -1;
};

class AStuckProgram : public ::testing::TestWithParam<int> {};

TEST_P(AStuckProgram, EndsOnTheSignalEvenWithAnOutputThatIsNeverRead)
{
  const int signal = GetParam();
  Console console;
  PipedTunzel tunzel(console);
  ASSERT_TRUE(tunzel.Started());
  ASSERT_TRUE(tunzel.WaitForOutput());
  tunzel.FillOutput();
  tunzel.Type(".count\n"); // its echo cannot be written: the loop is stuck in the write
  QElapsedTimer ended;
  ended.start();
  tunzel.Signal(signal);
  ASSERT_TRUE(tunzel.WaitForEnd(false)) << "the signal was not obeyed";
  RecordProperty("ended_after_ms", static_cast<int>(ended.elapsed()));
  EXPECT_TRUE(WIFSIGNALED(tunzel.status) && WTERMSIG(tunzel.status) == signal) << tunzel.status;
  EXPECT_FALSE(tunzel.InputLeftNonBlocking());
}

INSTANTIATE_TEST_SUITE_P(Signals, AStuckProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& c) {
                           return std::string(c.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST(StandardInput, IsGivenBackBlockingAtTheEnd)
{
  Console console;
  PipedTunzel tunzel(console);
  ASSERT_TRUE(tunzel.Started());
  ASSERT_TRUE(tunzel.WaitForOutput());
  tunzel.Type(".count\n");
  tunzel.CloseInput();
  ASSERT_TRUE(tunzel.WaitForEnd(true)) << tunzel.errors;
  EXPECT_TRUE(WIFEXITED(tunzel.status) && WEXITSTATUS(tunzel.status) == 0) << tunzel.status << tunzel.errors;
  EXPECT_FALSE(tunzel.InputLeftNonBlocking());
}

} // namespace

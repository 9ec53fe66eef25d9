/*
 * Starts child programs with an adjusted environment, either to completion with their output
 * captured or as an object that can be signalled and waited for. Both ways go through one spawn
 * helper, and their standard input is /dev/null, so a child never waits for typing. A Process
 * reaps its child once and keeps the exit code, on which signalling and destruction then rely.
 */
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// A change with a value sets the variable and one without removes it; everything else is
// inherited.
std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes)
{
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Changed names are left out here and appended below, so no name appears twice.
    if (changes.find(name) == changes.end())
      result.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value)
      result.push_back(name + "=" + *value);
  return result;
}

// The pointers borrow the strings' storage, so the strings must stay alive and unaltered while
// these are in use. The final null ends the array as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A child ended by a signal has no exit status and gives -1.
int DecodeStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

/** Spawns `argv`; returns the pid, or -1 with the reason on standard error. */
pid_t Spawn(std::vector<std::string> argv, const EnvironmentChanges& changes, posix_spawn_file_actions_t* actions)
{
  std::vector<std::string> environment = ChildEnvironment(changes);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(environment);
  pid_t pid = -1;
  // The error comes back as the return value, not through errno.
  const int error = ::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data());
  if (error != 0) {
    std::fprintf(stderr, "posix_spawnp %s: %s\n", args[0], std::strerror(error));
    return -1;
  }
  return pid;
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const EnvironmentChanges& changes)
{
  CommandResult result;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its standard
  // output does not carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "pipe2: %s\n", std::strerror(errno));
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const pid_t pid = Spawn(argv, changes, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (pid > 0) {
    char buffer[65536];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would block for ever if nobody
    // emptied it. The end can arrive only because the parent has closed its own writing end.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = DecodeStatus(status);
  }
  ::close(out[0]);
  return result;
}

bool OnPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // For /usr/bin:/bin the colon is at 8, so the second part starts at 9, finds no further colon
  // and ends the loop. Empty parts are skipped.
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return false;
}

Process::Process(const std::vector<std::string>& argv, const EnvironmentChanges& changes, const std::string& stdoutFile,
                 const std::string& stderrFile, int inheritFd)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // An empty name discards the output; a real file is created or emptied, readable by its owner
  // alone.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.empty() ? "/dev/null" : stderrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (inheritFd >= 0) {
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the child.
    posix_spawn_file_actions_adddup2(&actions, inheritFd, inheritFd);
  }
  m_pid = Spawn(argv, changes, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
  if (m_pid <= 0 || ExitCode())
    return;
  Signal(SIGTERM);
  // Tests whether there is an exit code, not its value, so a child that ended with 0 counts as
  // gone. The wait after SIGKILL also reaps the child.
  if (!WaitForExit(10)) {
    Signal(SIGKILL);
    WaitForExit(10);
  }
}

void Process::Signal(int signal) const
{
  // Once the child is reaped its pid may belong to another process, so nothing is sent after that.
  if (m_pid > 0 && !m_exitCode)
    ::kill(m_pid, signal);
}

std::optional<int> Process::ExitCode()
{
  // A child can be reaped only once, so a known code is returned from the member. The result is
  // empty for a child still running or never started.
  if (m_exitCode || m_pid <= 0)
    return m_exitCode;
  int status = 0;
  const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
  if (done == m_pid)
    m_exitCode = DecodeStatus(status);
  return m_exitCode;
}

std::optional<int> Process::WaitForExit(double seconds)
{
  WaitUntil(seconds, [this] { return ExitCode().has_value(); });
  // Empty when the time ran out first.
  return ExitCode();
}

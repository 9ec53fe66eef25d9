#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

/** Environment changes for a child: a value sets the variable, nullopt removes it. */
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

/** What a finished command printed and how it ended. */
struct CommandResult {
  /** The exit code; -1 when it was killed by a signal or could not be started. */
  int exitCode = -1;
  std::string output;
};

/**
 * Runs `argv` with this process's environment changed by `changes`, and returns once it has ended,
 * with its standard output. Standard error goes to this process's.
 */
CommandResult RunCommand(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {});

/** Whether `program` is found on the PATH. */
bool OnPath(const std::string& program);

/**
 * A child program that runs in the background while the object lives; it is ended (SIGTERM, then
 * SIGKILL) and reaped when the object goes.
 */
class Process {
public:
  /**
   * Starts `argv`. Standard output and error go to the files given (empty: /dev/null); `inheritFd`,
   * when not -1, stays open in the child under the same number.
   */
  Process(const std::vector<std::string>& argv, const EnvironmentChanges& changes, const std::string& stdoutFile,
          const std::string& stderrFile, int inheritFd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  void Signal(int signal) const;

  /** The exit code once the program has ended (-1 after a signal), or nullopt while it runs. */
  std::optional<int> ExitCode();
  /** Waits up to `seconds` for the program to end; its exit code, or nullopt when it still runs. */
  std::optional<int> WaitForExit(double seconds);

private:
  pid_t m_pid = -1;
  std::optional<int> m_exitCode;
};

/** Waits up to `seconds` for `condition` to hold, looking again every few milliseconds. */
template <typename Condition>
bool WaitUntil(double seconds, Condition condition);

#include <chrono>
#include <thread>

template <typename Condition>
bool WaitUntil(double seconds, Condition condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

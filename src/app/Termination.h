#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

/**
 * SIGTERM, SIGINT and SIGHUP, handled on the event loop: the signal handler only writes a byte into a
 * socket pair, which the loop watches, so the shutdown runs as an ordinary event. A loop that has
 * not ended a second after the first signal is stuck, and the signal then ends the program at once.
 */
class Termination {
public:
  /** Installs the handlers; call once, before the application object is made. */
  static void InstallHandlers();

  /** Calls `onSignal` on the loop for each signal that arrives while this object lives. */
  explicit Termination(std::function<void()> onSignal);
  ~Termination();
  Termination(const Termination&) = delete;
  Termination& operator=(const Termination&) = delete;

private:
  std::function<void()> m_onSignal;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

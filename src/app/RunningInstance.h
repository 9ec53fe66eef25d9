#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

/**
 * How a second start reaches the tunzel that runs: a local socket beside the one-instance lock, in
 * a folder only the user can write. The running one listens; a second start asks it to show its
 * windows and then ends.
 */
class RunningInstance {
public:
  /** The socket's path in `folder` (the lock's folder). */
  static QString SocketPath(const QString& folder);

  /**
   * Asks the tunzel that listens in `folder` to show its windows, waiting a few seconds at most for
   * its answer. False, with the reason in `error`, when none answered.
   */
  static bool AskToShow(const QString& folder, QString& error);

  /**
   * Listens in `folder` while the object lives and calls `onShow` on the event loop for each
   * request. Say on standard error when it cannot listen; the program runs on without it.
   */
  RunningInstance(const QString& folder, std::function<void()> onShow);
  ~RunningInstance();
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

private:
  std::function<void()> m_onShow;
  std::unique_ptr<QLocalServer> m_server;
};

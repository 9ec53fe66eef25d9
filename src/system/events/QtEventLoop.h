#pragma once

#include "interfaces/EventLoop.h"

#include <QElapsedTimer>
#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace platform {

/** The production loop: Qt's event dispatcher of the application's main thread. */
class QtEventLoop final : public QObject, public EventLoop {
  Q_OBJECT
public:
  explicit QtEventLoop(QObject* parent = nullptr);
  ~QtEventLoop() override;

  void DoEvents() override;
  void WaitUntil(double deadline) override;
  void WaitForEvent(double deadline) override;
  int StartTimer(int intervalMs, Task tick) override;
  void StopTimer(int id) override;
  double Now() const override;
  double TimeOfDay() const override;
  void Quit() override;

  /** The top-level run; returns the exit code given to QCoreApplication::exit. */
  int Run();

protected:
  /** Safe to call from any thread; the task runs on the loop's thread. */
  void Queue(Task task) override;
  void QueueDelayed(double seconds, Task task) override;

private:
  QElapsedTimer m_clock;
  std::map<int, QTimer*> m_timers;
  int m_nextTimer = 1;
};

} // namespace platform

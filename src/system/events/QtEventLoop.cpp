#include "system/events/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
int MillisecondsUntil(double deadline, double now)
{
  const double ms = std::ceil((deadline - now) * 1000.0);
  return static_cast<int>(std::clamp(ms, 0.0, 24.0 * 3600 * 1000));
}
} // namespace

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) { m_clock.start(); }

QtEventLoop::~QtEventLoop()
{
  for (auto& [id, timer] : m_timers)
    delete timer;
}

void QtEventLoop::DoEvents()
{
  if (m_quitting)
    return;
  Nesting nesting(*this);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::WaitUntil(double deadline)
{
  Nesting nesting(*this);
  while (!m_quitting) {
    const double now = Now();
    if (now >= deadline)
      return;
    QEventLoop waiting;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &waiting, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &waiting, &QEventLoop::quit);
    timeout.start(MillisecondsUntil(deadline, now));
    waiting.exec();
  }
}

void QtEventLoop::WaitForEvent(double deadline)
{
  Nesting nesting(*this);
  if (m_quitting)
    return;
  const double now = Now();
  if (now >= deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // WaitForMoreEvents sleeps in the dispatcher until something arrives; the timer bounds the sleep.
  QTimer timeout;
  timeout.setSingleShot(true);
  timeout.setTimerType(Qt::PreciseTimer);
  timeout.start(MillisecondsUntil(deadline, now));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventLoop::Queue(Task task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); }

void QtEventLoop::QueueDelayed(double seconds, Task task)
{
  QTimer::singleShot(MillisecondsUntil(Now() + seconds, Now()), Qt::PreciseTimer, this, std::move(task));
}

int QtEventLoop::StartTimer(int intervalMs, Task tick)
{
  auto* timer = new QTimer;
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(intervalMs, 1));
  connect(timer, &QTimer::timeout, this, std::move(tick));
  timer->start();
  const int id = m_nextTimer++;
  m_timers[id] = timer;
  return id;
}

void QtEventLoop::StopTimer(int id)
{
  auto it = m_timers.find(id);
  if (it == m_timers.end())
    return;
  it->second->stop();
  it->second->deleteLater();
  m_timers.erase(it);
}

double QtEventLoop::Now() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e9; }

double QtEventLoop::TimeOfDay() const { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

void QtEventLoop::Quit()
{
  m_quitting = true;
  // Wakes the top-level run and every nested wait, so that each of them sees the flag.
  QCoreApplication::exit(0);
  QMetaObject::invokeMethod(
      this, [] {}, Qt::QueuedConnection);
}

int QtEventLoop::Run()
{
  // The top level is this loop rather than QCoreApplication::exec(), so that it knows when it has
  // control back: between two batches of events no handler is running, and the idle tasks may go.
  while (!m_quitting) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    RunIdleTasks();
  }
  return 0;
}

} // namespace platform

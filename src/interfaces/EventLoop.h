#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

/**
 * A task posted on the loop, held by whoever posted it: the task runs only while its handle lives;
 * when the handle goes (destroyed, moved over or Cancelled) first, the task is dropped. The handle
 * may be dropped on any thread.
 */
class [[nodiscard]] Posted {
public:
  Posted() = default;
  explicit Posted(std::shared_ptr<std::atomic<bool>> live) : m_live(std::move(live)) {}
  ~Posted() { Cancel(); }
  Posted(Posted&& other) noexcept = default;
  Posted& operator=(Posted&& other) noexcept
  {
    if (this != &other) {
      Cancel();
      m_live = std::move(other.m_live);
    }
    return *this;
  }
  Posted(const Posted&) = delete;
  Posted& operator=(const Posted&) = delete;

  /** Drops the task if it has not run yet. */
  void Cancel()
  {
    if (m_live)
      m_live->store(false);
    m_live.reset();
  }

private:
  std::shared_ptr<std::atomic<bool>> m_live;
};

class EventLoop;

/**
 * The tasks one owner posts on the loop: each runs only while the owner's Posts lives; those still
 * waiting when it goes (or at CancelAll) are dropped. For an owner with several tasks on their way
 * at once. Post and PostDelayed may be called from any thread the loop's own Post allows.
 */
class Posts {
public:
  explicit Posts(EventLoop& loop) : m_loop(loop) {}
  ~Posts() { CancelAll(); }
  Posts(const Posts&) = delete;
  Posts& operator=(const Posts&) = delete;

  void Post(std::function<void()> task);
  void PostDelayed(double seconds, std::function<void()> task);
  /**
   * Drops every task posted so far that has not run; later ones run as usual. Only while no other
   * thread posts through this Posts.
   */
  void CancelAll();

private:
  EventLoop& m_loop;
  std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
};

/**
 * The one event loop of the user-interface thread and its clocks.
 *
 * Everything of the system runs on this loop: chat lines, timer ticks and window events are tasks
 * that it dispatches. The waits of the system (WaitSeconds, the notice wait, the drag loop) nest
 * further dispatching inside a running task; Depth() tells how deep. Nothing here ever spins the
 * processor: a wait sleeps until the next event or its deadline.
 */
class EventLoop {
public:
  using Task = std::function<void()>;

  EventLoop() = default;
  virtual ~EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  /** Dispatches the events that are pending when it is called, once, and returns; nothing waits. */
  virtual void DoEvents() = 0;

  /** Dispatches events as they come until Now() reaches `deadline`, sleeping in between. */
  virtual void WaitUntil(double deadline) = 0;

  /**
   * Dispatches the events that are pending; when there are none, sleeps until the next one arrives or
   * `deadline` passes, dispatches it and returns. For loops that poll a condition between events.
   */
  virtual void WaitForEvent(double deadline) = 0;

  /**
   * Queues `task` to run on the loop after the events already queued, as long as the handle lives.
   * The program's loop takes it from any thread.
   */
  Posted Post(Task task);

  /** Queues `task` to run once `seconds` have passed, as long as the handle lives. */
  Posted PostDelayed(double seconds, Task task);

  /** Starts a periodic timer; returns its id (never 0). The first tick comes one interval from now. */
  virtual int StartTimer(int intervalMs, Task tick) = 0;
  virtual void StopTimer(int id) = 0;

  /** Monotonic seconds; the deadlines of the waits are on this clock. */
  virtual double Now() const = 0;

  /** Local time of day in seconds since midnight, with its fraction. */
  virtual double TimeOfDay() const = 0;

  /** Makes the top-level run return; the waits in progress return at once from now on. */
  virtual void Quit() = 0;
  bool Quitting() const { return m_quitting; }

  /** How many DoEvents / WaitUntil / WaitForEvent calls are in progress; 0 at the loop's top level. */
  int Depth() const { return m_depth; }

  /**
   * Runs `task` once the loop is at its top level again: no block running, no wait or pump in
   * progress, and the events queued before it handled. The console uses it to type like a person
   * who waits for the answer. As with Post, the task runs only while its handle lives.
   */
  Posted PostWhenIdle(Task task);

protected:
  /** The implementation's queue: `task` runs after the events already queued. */
  virtual void Queue(Task task) = 0;
  /** The implementation's timed queue: `task` runs once `seconds` have passed. */
  virtual void QueueDelayed(double seconds, Task task) = 0;

  /** Held by every dispatching call of an implementation while it runs. */
  class Nesting {
  public:
    explicit Nesting(EventLoop& loop) : m_loop(loop) { ++m_loop.m_depth; }
    ~Nesting() { --m_loop.m_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

  private:
    EventLoop& m_loop;
  };

  /**
   * Runs the idle tasks whose turn has come. Called only by the top-level run of an implementation,
   * between two dispatches, where no block can be running. Returns whether any ran.
   */
  bool RunIdleTasks();

  bool m_quitting = false;

private:
  friend class Posts;

  /** `task`, made to run only while `live` holds. */
  static Task While(std::shared_ptr<std::atomic<bool>> live, Task task);

  struct IdleTask {
    Task task;
    bool due = false; // the events queued before it have been dispatched
  };

  int m_depth = 0;
  std::uint64_t m_nextIdle = 0;
  std::map<std::uint64_t, IdleTask> m_idle;
};

} // namespace platform

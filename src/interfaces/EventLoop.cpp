#include "interfaces/EventLoop.h"

#include <utility>

namespace platform {

EventLoop::Task EventLoop::While(std::shared_ptr<std::atomic<bool>> live, Task task)
{
  return [live = std::move(live), task = std::move(task)] {
    if (live->load())
      task();
  };
}

Posted EventLoop::Post(Task task)
{
  auto live = std::make_shared<std::atomic<bool>>(true);
  Queue(While(live, std::move(task)));
  return Posted(std::move(live));
}

Posted EventLoop::PostDelayed(double seconds, Task task)
{
  auto live = std::make_shared<std::atomic<bool>>(true);
  QueueDelayed(seconds, While(live, std::move(task)));
  return Posted(std::move(live));
}

void Posts::Post(std::function<void()> task) { m_loop.Queue(EventLoop::While(m_live, std::move(task))); }

void Posts::PostDelayed(double seconds, std::function<void()> task)
{
  m_loop.QueueDelayed(seconds, EventLoop::While(m_live, std::move(task)));
}

void Posts::CancelAll()
{
  m_live->store(false);
  m_live = std::make_shared<std::atomic<bool>>(true);
}

Posted EventLoop::PostWhenIdle(Task task)
{
  auto live = std::make_shared<std::atomic<bool>>(true);
  // The task becomes due once a marker queued behind everything already queued is dispatched; it
  // then runs when the top-level run next gets control, which only happens with no block running.
  const std::uint64_t id = m_nextIdle++;
  m_idle.emplace(id, IdleTask{While(live, std::move(task))});
  // The marker lives no longer than the loop, whose queue it is in.
  Queue([this, id] {
    auto it = m_idle.find(id);
    if (it != m_idle.end())
      it->second.due = true;
  });
  return Posted(std::move(live));
}

bool EventLoop::RunIdleTasks()
{
  bool ran = false;
  while (!m_quitting) {
    auto it = m_idle.begin();
    while (it != m_idle.end() && !it->second.due)
      ++it;
    if (it == m_idle.end())
      break;
    Task task = std::move(it->second.task);
    m_idle.erase(it);
    task();
    ran = true;
  }
  return ran;
}

} // namespace platform

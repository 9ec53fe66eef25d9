#include "interfaces/EventLoop.h"

#include <utility>

namespace platform {

void EventLoop::PostWhenIdle(Task task)
{
  // The task becomes due once a marker queued behind everything already queued is dispatched; it
  // then runs when the top-level run next gets control, which only happens with no block running.
  const std::uint64_t id = m_nextIdle++;
  m_idle.emplace(id, IdleTask{std::move(task)});
  Post([this, id] {
    auto it = m_idle.find(id);
    if (it != m_idle.end())
      it->second.due = true;
  });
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

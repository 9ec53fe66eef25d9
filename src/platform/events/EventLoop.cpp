#include "platform/events/EventLoop.h"

#include <utility>

namespace platform {

EventLoop::Nesting::Nesting(EventLoop& loop) : m_loop(loop) { ++m_loop.m_depth; }

EventLoop::Nesting::~Nesting()
{
  if (--m_loop.m_depth == 0 && !m_loop.m_deferredIdle.empty()) {
    // Back at the top level; the block that waited may still be running, so the deferred tasks go
    // to the back of the queue and test again when they come up.
    auto deferred = std::exchange(m_loop.m_deferredIdle, {});
    for (auto& task : deferred)
      m_loop.PostWhenIdle(std::move(task));
  }
}

void EventLoop::PostWhenIdle(Task task)
{
  Post([this, task = std::move(task)]() mutable {
    if (m_depth == 0)
      task();
    else
      m_deferredIdle.push_back(std::move(task));
  });
}

} // namespace platform

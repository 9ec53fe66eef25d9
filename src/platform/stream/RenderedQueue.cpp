/*
 * Passes blocks of frames from one producer thread to one consumer thread through a ring, without
 * locks. Push fills a slot and only then publishes it by storing m_tail; Front lends the oldest
 * slot in place, and PopFront gives it back by storing m_head.
 */
#include "platform/stream/RenderedQueue.h"

#include <algorithm>

namespace stream {

// With a single slot, next would always equal m_head and nothing would ever fit.
RenderedQueue::RenderedQueue(std::size_t blocks) : m_blocks(std::max<std::size_t>(blocks, 2)) {}

std::size_t RenderedQueue::Push(const float* frames, std::size_t count, int rate) noexcept
{
  std::size_t done = 0;
  std::size_t tail = m_tail.load(std::memory_order_relaxed);
  while (done < count) {
    // Equal indices mean empty, so one slot stays free: with 4 slots and m_head at 0, m_tail stops
    // at 3.
    const std::size_t next = (tail + 1) % m_blocks.size();
    if (next == m_head.load(std::memory_order_acquire))
      break;
    Block& block = m_blocks[tail];
    // 600 frames go into blocks of 256, 256 and 88.
    const std::size_t take = std::min(kBlockFrames, count - done);
    block.rate = rate;
    block.frames = take;
    std::copy_n(frames + done * kChannels, take * kChannels, block.samples.begin());
    done += take;
    tail = next;
    m_tail.store(tail, std::memory_order_release);
  }
  if (done < count)
    m_dropped.fetch_add(count - done, std::memory_order_relaxed);
  return done;
}

const RenderedQueue::Block* RenderedQueue::Front() const noexcept
{
  const std::size_t head = m_head.load(std::memory_order_relaxed);
  if (head == m_tail.load(std::memory_order_acquire))
    return nullptr;
  return &m_blocks[head];
}

void RenderedQueue::PopFront() noexcept
{
  const std::size_t head = m_head.load(std::memory_order_relaxed);
  m_head.store((head + 1) % m_blocks.size(), std::memory_order_release);
}

} // namespace stream

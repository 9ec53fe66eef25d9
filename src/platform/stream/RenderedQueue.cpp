/*
 * Cuts each push into blocks filled in place in the ring, and counts as dropped the frames that
 * find no free block.
 */
#include "platform/stream/RenderedQueue.h"

#include <algorithm>

namespace stream {

RenderedQueue::RenderedQueue(std::size_t blocks) : m_ring(std::max<std::size_t>(blocks, 2) - 1) {}

std::size_t RenderedQueue::Push(const float* frames, std::size_t count, int rate) noexcept
{
  std::size_t done = 0;
  while (done < count) {
    Block* block = m_ring.Back();
    if (block == nullptr)
      break;
    // A push of 600 frames takes blocks of 256, 256 and 88.
    const std::size_t take = std::min(kBlockFrames, count - done);
    block->rate = rate;
    block->frames = take;
    std::copy_n(frames + done * kChannels, take * kChannels, block->samples.begin());
    done += take;
    m_ring.PushBack();
  }
  if (done < count)
    m_dropped.fetch_add(count - done, std::memory_order_relaxed);
  return done;
}

} // namespace stream

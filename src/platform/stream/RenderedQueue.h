#pragma once

#include "platform/mediaplayer/BlockRing.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace stream {

/**
 * A bounded single-producer, single-consumer queue of stereo float frames, each block tagged with
 * its rate, so that a song at another rate than the last is told apart frame-exactly. The producer
 * (the audio callback) never waits, locks or allocates: what does not fit is dropped and counted.
 * All memory is taken when the queue is made (a `platform::BlockRing` of blocks).
 */
class RenderedQueue {
public:
  static constexpr std::size_t kChannels = 2;
  static constexpr std::size_t kBlockFrames = 256;

  struct Block {
    int rate = 0;
    std::size_t frames = 0;
    std::array<float, kBlockFrames * kChannels> samples{};
  };

  /** Room for `blocks` - 1 blocks of kBlockFrames frames (at least one). */
  explicit RenderedQueue(std::size_t blocks);
  RenderedQueue(const RenderedQueue&) = delete;
  RenderedQueue& operator=(const RenderedQueue&) = delete;

  /** Producer: copies `count` interleaved frames at `rate`; returns how many fitted. */
  std::size_t Push(const float* frames, std::size_t count, int rate) noexcept;

  /** Consumer: the oldest block, or null when the queue is empty; valid until PopFront. */
  const Block* Front() const noexcept { return m_ring.Front(); }
  void PopFront() noexcept { m_ring.PopFront(); }

  /** Frames the producer had to drop since the queue was made. */
  std::uint64_t Dropped() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

private:
  platform::BlockRing<Block> m_ring;
  std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace stream

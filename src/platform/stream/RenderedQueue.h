#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stream {

/**
 * A bounded single-producer, single-consumer queue of stereo float frames, each block tagged with
 * its rate, so that a song at another rate than the last is told apart frame-exactly. The producer
 * (the audio callback) never waits, locks or allocates: what does not fit is dropped and counted.
 * All memory is taken when the queue is made.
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

  /** Room for `blocks` blocks of kBlockFrames frames (one slot stays free). */
  explicit RenderedQueue(std::size_t blocks);
  RenderedQueue(const RenderedQueue&) = delete;
  RenderedQueue& operator=(const RenderedQueue&) = delete;

  /** Producer: copies `count` interleaved frames at `rate`; returns how many fitted. */
  std::size_t Push(const float* frames, std::size_t count, int rate) noexcept;

  /** Consumer: the oldest block, or null when the queue is empty; valid until PopFront. */
  const Block* Front() const noexcept;
  void PopFront() noexcept;

  /** Frames the producer had to drop since the queue was made. */
  std::uint64_t Dropped() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

private:
  std::vector<Block> m_blocks;
  alignas(64) std::atomic<std::size_t> m_head{0}; ///< next block the consumer reads
  alignas(64) std::atomic<std::size_t> m_tail{0}; ///< next block the producer writes
  std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace stream

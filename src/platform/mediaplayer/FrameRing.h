#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

/**
 * A single-producer, single-consumer ring of blocks of decoded frames: the decoder thread fills
 * blocks at the back, the audio callback takes them from the front. Neither side ever waits for the
 * other or takes a lock; a full ring refuses a block, an empty one gives none.
 *
 * Each block says where in the file it belongs (the generation of the command that the decoder was
 * following, the frame it starts at) and whether the file ends after it, so the callback can skip
 * what a seek made stale and knows where a song ends without asking anyone.
 */
class FrameRing {
public:
  static constexpr std::size_t kChannels = 2;
  static constexpr std::size_t kBlockFrames = 1024;
  static constexpr std::size_t kBlocks = 64;

  struct Block {
    std::uint32_t generation = 0;
    std::uint32_t frames = 0;
    std::int64_t start = 0; ///< the file's frame that the block starts with
    bool last = false;      ///< the file ends after this block
    /** The number of the song (its Open, or the next song's) the block belongs to, for its level. */
    std::uint32_t open = 0;
    /** With `last`: the number of the song that the decoder went on with after it (0: none). */
    std::uint32_t follows = 0;
    float samples[kBlockFrames * kChannels];
  };

  FrameRing() : m_blocks(std::make_unique<Block[]>(kBlocks)) {}

  // The producer's side.
  /** The block to fill next, or nullptr when the ring is full. */
  Block* Back() noexcept
  {
    const std::uint64_t write = m_write.load(std::memory_order_relaxed);
    if (write - m_read.load(std::memory_order_acquire) >= kBlocks)
      return nullptr;
    return &m_blocks[write % kBlocks];
  }
  /** Hands the block that Back gave over to the consumer. */
  void PushBack() noexcept { m_write.store(m_write.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // The consumer's side.
  /** The oldest block not yet taken, or nullptr when there is none. */
  Block* Front() noexcept
  {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire))
      return nullptr;
    return &m_blocks[read % kBlocks];
  }
  /** The block `ahead` places behind the front (0: the front), or nullptr when there are fewer. */
  const Block* Peek(std::size_t ahead) const noexcept
  {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (m_write.load(std::memory_order_acquire) - read <= ahead)
      return nullptr;
    return &m_blocks[(read + ahead) % kBlocks];
  }
  /** Gives the block that Front gave back to the producer. */
  void PopFront() noexcept { m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  /** Blocks pushed and popped so far: either side may read both. */
  std::uint64_t Pushed() const noexcept { return m_write.load(std::memory_order_acquire); }
  std::uint64_t Popped() const noexcept { return m_read.load(std::memory_order_acquire); }

private:
  std::unique_ptr<Block[]> m_blocks;
  std::atomic<std::uint64_t> m_write{0};
  std::atomic<std::uint64_t> m_read{0};
};

} // namespace platform

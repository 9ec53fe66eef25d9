#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

/**
 * A single-producer, single-consumer ring of `Block`s, all made when the ring is: one thread fills
 * blocks at the back, the other takes them from the front. Neither side ever waits for the other,
 * takes a lock or allocates; a full ring gives no block to fill, an empty one none to take. The
 * decoder's ring of decoded frames (`FrameRing`) and the stream's queue of rendered audio
 * (`stream::RenderedQueue`) are both one.
 */
template <typename Block>
class BlockRing {
public:
  /** Room for `capacity` blocks (at least one). */
  explicit BlockRing(std::size_t capacity)
      : m_capacity(capacity > 0 ? capacity : 1), m_blocks(std::make_unique<Block[]>(m_capacity))
  {
  }
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // The producer's side.
  /** The block to fill next, or nullptr when the ring is full. */
  Block* Back() noexcept
  {
    const std::uint64_t write = m_write.load(std::memory_order_relaxed);
    if (write - m_read.load(std::memory_order_acquire) >= m_capacity)
      return nullptr;
    return &m_blocks[write % m_capacity];
  }
  /** Hands the block that Back gave over to the consumer. */
  void PushBack() noexcept { m_write.store(m_write.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // The consumer's side.
  /** The oldest block not yet taken, or nullptr when there is none; valid until PopFront. */
  Block* Front() noexcept { return const_cast<Block*>(std::as_const(*this).Peek(0)); }
  const Block* Front() const noexcept { return Peek(0); }
  /** The block `ahead` places behind the front (0: the front), or nullptr when there are fewer. */
  const Block* Peek(std::size_t ahead) const noexcept
  {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (m_write.load(std::memory_order_acquire) - read <= ahead)
      return nullptr;
    return &m_blocks[(read + ahead) % m_capacity];
  }
  /** Gives the block that Front gave back to the producer. */
  void PopFront() noexcept { m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  /** Blocks pushed and popped so far: either side may read both. */
  std::uint64_t Pushed() const noexcept { return m_write.load(std::memory_order_acquire); }
  std::uint64_t Popped() const noexcept { return m_read.load(std::memory_order_acquire); }

private:
  const std::size_t m_capacity;
  const std::unique_ptr<Block[]> m_blocks;
  alignas(64) std::atomic<std::uint64_t> m_write{0}; ///< blocks pushed: written by the producer alone
  alignas(64) std::atomic<std::uint64_t> m_read{0};  ///< blocks popped: written by the consumer alone
};

} // namespace platform

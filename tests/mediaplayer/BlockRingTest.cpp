#include "platform/mediaplayer/BlockRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

using platform::BlockRing;

struct Numbered {
  std::uint64_t number = 0;
};

TEST(BlockRing, HoldsItsCapacityInOrderAndRefusesMoreAcrossManyWrapArounds)
{
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    SCOPED_TRACE(capacity);
    BlockRing<Numbered> ring(capacity);
    std::uint64_t pushed = 0;
    std::uint64_t popped = 0;
    for (int round = 0; round < 10; ++round) {
      while (Numbered* block = ring.Back()) {
        block->number = pushed++;
        ring.PushBack();
      }
      EXPECT_EQ(pushed - popped, capacity) << "a full ring gives no block to fill";
      for (std::size_t ahead = 0; ahead < capacity; ++ahead) {
        ASSERT_NE(ring.Peek(ahead), nullptr);
        EXPECT_EQ(ring.Peek(ahead)->number, popped + ahead);
      }
      EXPECT_EQ(ring.Peek(capacity), nullptr);
      // Half taken, so that the next round's blocks wrap around the end of the ring.
      for (std::size_t i = 0; i < (capacity + 1) / 2; ++i) {
        ASSERT_NE(ring.Front(), nullptr);
        EXPECT_EQ(ring.Front()->number, popped++);
        ring.PopFront();
      }
      EXPECT_EQ(ring.Pushed(), pushed);
      EXPECT_EQ(ring.Popped(), popped);
    }
    while (const Numbered* block = ring.Front()) {
      EXPECT_EQ(block->number, popped++);
      ring.PopFront();
    }
    EXPECT_EQ(popped, pushed) << "an empty ring gives none to take";
  }
}

// One thread fills, the other takes, neither waiting for the other: every block arrives once, in
// order, with what was written into it (under the sanitizers, a missing fence shows here).
TEST(BlockRing, TwoThreadsPassEveryBlockOnceInOrder)
{
  constexpr std::uint64_t kBlocks = 200000;
  BlockRing<Numbered> ring(7);
  std::thread producer([&ring] {
    for (std::uint64_t next = 0; next < kBlocks;) {
      if (Numbered* block = ring.Back()) {
        block->number = next++;
        ring.PushBack();
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::uint64_t expected = 0;
  bool inOrder = true;
  while (expected < kBlocks) {
    if (const Numbered* block = ring.Front()) {
      inOrder = inOrder && block->number == expected;
      ++expected;
      ring.PopFront();
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.Front(), nullptr);
  EXPECT_EQ(ring.Pushed(), kBlocks);
}

} // namespace

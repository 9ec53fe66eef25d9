/*
 * Checks that queued audio comes out in order, block by block with its rate, and that a full queue
 * drops the surplus and counts it. Ramp gives neighbouring samples different values, so a lost,
 * repeated or swapped sample shows when the output is compared with the input.
 */
#include "platform/stream/RenderedQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using stream::RenderedQueue;

std::vector<float> Ramp(std::size_t frames, float from)
{
  std::vector<float> samples(frames * RenderedQueue::kChannels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = from + static_cast<float>(i);
  return samples;
}

TEST(RenderedQueue, KeepsTheFramesInOrderWithTheirRateAndDropsWhatDoesNotFit)
{
  RenderedQueue queue(4); // three blocks of room
  // Ten frames over a block take two blocks, the second holding just ten, which leaves one for the
  // next push.
  const std::size_t big = RenderedQueue::kBlockFrames + 10;
  const std::vector<float> first = Ramp(big, 0.0F);
  EXPECT_EQ(queue.Push(first.data(), big, 44100), big);
  const std::vector<float> second = Ramp(RenderedQueue::kBlockFrames * 2, 1e6F);
  // Only one block is left: the rest is dropped, counted, and the call returns at once.
  EXPECT_EQ(queue.Push(second.data(), RenderedQueue::kBlockFrames * 2, 48000), RenderedQueue::kBlockFrames);
  EXPECT_EQ(queue.Dropped(), RenderedQueue::kBlockFrames);

  std::vector<float> got;
  std::vector<int> rates;
  // Front gives null once the queue is empty, which ends the loop; a block is copied before it is
  // popped.
  while (const RenderedQueue::Block* block = queue.Front()) {
    got.insert(got.end(), block->samples.begin(), block->samples.begin() + block->frames * RenderedQueue::kChannels);
    rates.push_back(block->rate);
    queue.PopFront();
  }
  EXPECT_EQ(rates, (std::vector<int>{44100, 44100, 48000}));
  std::vector<float> expected = first;
  expected.insert(expected.end(), second.begin(),
                  second.begin() + RenderedQueue::kBlockFrames * RenderedQueue::kChannels);
  EXPECT_EQ(got, expected);

  // Emptied, it takes frames again.
  EXPECT_EQ(queue.Push(first.data(), 5, 44100), 5U);
  ASSERT_NE(queue.Front(), nullptr);
  EXPECT_EQ(queue.Front()->frames, 5U);
}

} // namespace

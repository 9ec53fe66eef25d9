// The audio callback's side of the ring on its own, fed by hand: what a device buffer gets when the
// decoder has put in less than a buffer, a song's end, or the start that follows it with the repeat on.

#include "platform/mediaplayer/RingReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using platform::FrameRing;
using platform::Playback;
using platform::RingReader;

constexpr std::size_t kBuffer = 2048; // a device buffer at 44.1 kHz

class RingReaderTest : public ::testing::Test {
protected:
  RingReaderTest() { m_playback.running.store(true); }

  /** Puts a block of `frames` frames of `generation`, each sample `value`, at the ring's back. */
  void Push(std::uint32_t generation, std::uint32_t frames, float value, bool last = false)
  {
    FrameRing::Block* block = m_playback.ring.Back();
    ASSERT_NE(block, nullptr);
    block->generation = generation;
    block->frames = frames;
    block->start = m_next;
    block->last = last;
    std::fill_n(block->samples, std::size_t{frames} * FrameRing::kChannels, value);
    m_playback.ring.PushBack();
    m_next += frames;
  }

  /** One device buffer: the frames taken, and the buffer as the callback leaves it before its silence. */
  std::size_t Take()
  {
    std::fill(m_out.begin(), m_out.end(), 0.0F);
    return m_reader.Take(m_out.data(), kBuffer);
  }

  std::int64_t Position() const { return platform::RenderedFrame(m_playback.rendered.load()); }
  bool Ended() const { return platform::RenderedEnd(m_playback.rendered.load()); }

  Playback m_playback;
  RingReader m_reader{m_playback};
  std::vector<float> m_out = std::vector<float>(kBuffer * FrameRing::kChannels);
  std::int64_t m_next = 0;
};

TEST_F(RingReaderTest, ANewOrderStartsOnlyWithAWholeBufferOfIt)
{
  m_playback.generation.store(1);
  Push(1, 1024, 0.5F);
  EXPECT_EQ(Take(), 0U) << "half a buffer of sound, then silence";
  EXPECT_EQ(Position(), 0);
  Push(1, 1024, 0.25F);
  ASSERT_EQ(Take(), kBuffer);
  EXPECT_EQ(m_out[0], 0.5F);
  EXPECT_EQ(m_out[kBuffer * 2 - 1], 0.25F);
  EXPECT_EQ(Position(), 2048);
  EXPECT_FALSE(Ended());
}

TEST_F(RingReaderTest, ADecoderHeldUpGetsAWholeSilentBufferNotAPartOfOne)
{
  m_playback.generation.store(1);
  for (int i = 0; i < 3; ++i)
    Push(1, 1024, 0.5F);
  ASSERT_EQ(Take(), kBuffer);
  // 1,024 frames left: not enough for the next buffer until the decoder catches up.
  EXPECT_EQ(Take(), 0U);
  EXPECT_EQ(Position(), 2048);
  Push(1, 1024, 0.5F);
  EXPECT_EQ(Take(), kBuffer);
  EXPECT_EQ(Position(), 4096);
}

TEST_F(RingReaderTest, TheSongsEndIsTakenAsItIsAndEndsTheSong)
{
  m_playback.generation.store(1);
  Push(1, 1024, 0.5F);
  Push(1, 300, 0.5F, true);
  EXPECT_EQ(Take(), 1324U);
  EXPECT_EQ(Position(), 1324);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Take(), 0U);
}

TEST_F(RingReaderTest, WithTheRepeatOnTheEndWaitsForTheStartThatFollowsIt)
{
  m_playback.generation.store(1);
  m_playback.repeat.store(true);
  Push(1, 1024, 0.5F, true);
  EXPECT_EQ(Take(), 0U) << "the end without the start behind it";
  m_next = 0;
  Push(1, 1024, 0.25F);
  ASSERT_EQ(Take(), kBuffer);
  EXPECT_EQ(m_out[0], 0.5F);
  EXPECT_EQ(m_out[kBuffer * 2 - 1], 0.25F);
  EXPECT_EQ(Position(), 1024);
  EXPECT_FALSE(Ended());
}

TEST_F(RingReaderTest, StaleBlocksGoAtOnceEvenWhileNothingPlays)
{
  m_playback.generation.store(1);
  Push(1, 1024, 0.5F);
  Push(1, 1024, 0.5F);
  m_playback.running.store(false);
  m_playback.generation.store(2);
  EXPECT_EQ(Take(), 0U);
  EXPECT_EQ(m_playback.ring.Front(), nullptr);
  m_playback.running.store(true);
  m_next = 0;
  Push(2, 1024, 0.25F);
  EXPECT_EQ(Take(), 0U);
  Push(2, 1024, 0.25F);
  EXPECT_EQ(Take(), kBuffer);
  EXPECT_EQ(m_out[0], 0.25F);
}

} // namespace

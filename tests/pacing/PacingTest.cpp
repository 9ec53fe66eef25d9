#include "platform/pacing/Backoff.h"
#include "platform/pacing/TokenBucket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;

namespace {

TEST(Backoff, DoublesFromTheFirstWaitUpToTheLongestAndStartsOverOnReset)
{
  pacing::Backoff backoff(1.0, 6.0);
  std::vector<double> waits;
  for (int i = 0; i < 5; ++i)
    waits.push_back(backoff.Next());
  EXPECT_THAT(waits, ElementsAre(1.0, 2.0, 4.0, 6.0, 6.0));
  EXPECT_EQ(backoff.Peek(), 6.0);
  backoff.Reset();
  EXPECT_EQ(backoff.Peek(), 1.0);
  EXPECT_EQ(backoff.Next(), 1.0);
  EXPECT_EQ(backoff.Next(), 2.0);
}

TEST(TokenBucket, GivesTheBurstAtOnceThenEarnsTokensAtItsRate)
{
  pacing::TokenBucket bucket(3.0, 2.0, 10.0); // 3 at once, then one each half second
  int taken = 0;
  while (bucket.Take(10.0))
    ++taken;
  EXPECT_EQ(taken, 3);
  EXPECT_DOUBLE_EQ(bucket.SecondsUntilOne(), 0.5);
  EXPECT_FALSE(bucket.Take(10.4));
  EXPECT_TRUE(bucket.Take(10.5));
  // A quiet spell earns the burst back, and no more.
  bucket.Refill(100.0);
  EXPECT_DOUBLE_EQ(bucket.Tokens(), 3.0);
  // Fill: the whole burst at once, as for a fresh start.
  while (bucket.Take(100.0)) {
  }
  bucket.Fill(100.0);
  EXPECT_DOUBLE_EQ(bucket.Tokens(), 3.0);
}

TEST(TokenBucket, WithNoRateItIsAlwaysFull)
{
  pacing::TokenBucket bucket(2.0, 0.0, 0.0);
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(bucket.Take(0.0)) << i;
  EXPECT_EQ(bucket.SecondsUntilOne(), 0.0);
}

} // namespace

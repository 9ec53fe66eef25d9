/*
 * Checks how long WaitSeconds waits and what happens meanwhile, on a virtual loop, so that no real
 * time passes. The wait ends at the start time rounded to a whole second plus n, so its length
 * depends on the fraction it starts at. The event tests post handlers before the wait and then
 * compare the virtual times at which they ran, including handlers that wait themselves or quit the
 * loop.
 */
#include "text/Waits.h"

#include "system/events/VirtualEventLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::VirtualEventLoop;

// `expectedLength` is the virtual time spent: 36010.4 rounds to 36010 and ends at 36011, 0.6 s
// later, while 36010.6 rounds to 36011 and ends at 36012, 1.4 s later.
struct WaitCase {
  double timeOfDayAtStart;
  std::int32_t n;
  double expectedLength;
};

class WaitSecondsTest : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitSecondsTest, EndsAtTheWholeSecondCountedFromTheRoundedStart)
{
  const WaitCase& c = GetParam();
  VirtualEventLoop loop(c.timeOfDayAtStart);
  WaitSeconds(loop, c.n);
  // Virtual time starts at 0 whatever the time of day, so Now() is the length of the wait. The
  // tolerance absorbs the rounding of fractions such as 0.4.
  EXPECT_NEAR(loop.Now(), c.expectedLength, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitSecondsTest,
                         testing::Values(WaitCase{36010.4, 1, 0.6}, WaitCase{36010.6, 1, 1.4},
                                         WaitCase{36010.0, 1, 1.0}, WaitCase{36010.2, 3, 2.8},
                                         WaitCase{36010.7, 5, 5.3},
                                         // n = 0: at once below half a second, else up to the next whole second.
                                         WaitCase{36010.4, 0, 0.0}, WaitCase{36010.0, 0, 0.0},
                                         WaitCase{36010.6, 0, 0.4}, WaitCase{36010.4, -3, 0.0},
                                         // Across midnight, when the time of day starts again at 0.
                                         WaitCase{86399.7, 1, 1.3}, WaitCase{86399.2, 1, 0.8},
                                         WaitCase{86399.9, 2, 2.1}, WaitCase{86399.4, 3, 2.6},
                                         WaitCase{86399.6, 0, 0.4}));

TEST(WaitSecondsEvents, EveryEventIsHandledWhenItComesNotAtTheEnd)
{
  VirtualEventLoop loop(36000.0);
  std::vector<double> handledAt;
  std::vector<int> depths;
  for (const double at : {0.1, 0.5, 1.9})
    loop.PostAt(at, [&] {
      handledAt.push_back(loop.Now());
      depths.push_back(loop.Depth());
    });
  int ticks = 0;
  double lastTick = -1.0;
  // A tick every 250 ms for 2 s makes 8, the last at 2.0 exactly: what falls due at the very end
  // of the wait is still handled.
  loop.StartTimer(250, [&] {
    ++ticks;
    lastTick = loop.Now();
  });

  WaitSeconds(loop, 2);

  EXPECT_DOUBLE_EQ(loop.Now(), 2.0);
  EXPECT_EQ(handledAt, (std::vector<double>{0.1, 0.5, 1.9}));
  EXPECT_EQ(depths, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(ticks, 8);
  EXPECT_DOUBLE_EQ(lastTick, 2.0);
}

TEST(WaitSecondsEvents, AnEventPostedDuringTheWaitIsHandledInsideIt)
{
  VirtualEventLoop loop(36000.0);
  double followUpAt = -1.0;
  // Declared outside the handler, so that the handle outlives the handler that fills it.
  platform::Posted followUp;
  loop.PostAt(0.3, [&] { followUp = loop.PostDelayed(0.2, [&] { followUpAt = loop.Now(); }); });
  WaitSeconds(loop, 1);
  EXPECT_DOUBLE_EQ(followUpAt, 0.5);
}

TEST(WaitSecondsEvents, NothingIsHandledWhenTheWaitEndsAtOnce)
{
  // 36000.2 rounds down to 36000, which has already passed, so with n = 0 the wait returns without
  // dispatching even the event that is due.
  VirtualEventLoop loop(36000.2);
  bool handled = false;
  const platform::Posted posted = loop.Post([&] { handled = true; });
  WaitSeconds(loop, 0);
  EXPECT_FALSE(handled);
  EXPECT_EQ(loop.Dispatched(), 0u);
}

TEST(WaitSecondsEvents, ANestedWaitRunsInsideTheOuterOne)
{
  VirtualEventLoop loop(36000.0);
  double innerEnded = -1.0;
  loop.PostAt(0.3, [&] {
    WaitSeconds(loop, 1); // from 36000.3, rounded to 36000: ends at 36001
    innerEnded = loop.Now();
  });
  WaitSeconds(loop, 2);
  EXPECT_NEAR(innerEnded, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(loop.Now(), 2.0);
}

TEST(WaitSecondsEvents, AnOuterWaitEndsOnlyAfterALongerNestedWait)
{
  VirtualEventLoop loop(36000.0);
  // The outer wait is due at 2.0, but it cannot return before the handler it dispatched does, at
  // 5.0.
  loop.PostAt(1.8, [&] { WaitSeconds(loop, 3); }); // from 36001.8, rounded to 36002: ends at 36005
  WaitSeconds(loop, 2);
  EXPECT_NEAR(loop.Now(), 5.0, 1e-9);
}

TEST(WaitSecondsEvents, QuittingEndsTheWait)
{
  VirtualEventLoop loop(36000.0);
  // Without the quit the wait would last until 5.0; it must return at the time of the quit
  // instead.
  loop.PostAt(0.2, [&] { loop.Quit(); });
  WaitSeconds(loop, 5);
  EXPECT_DOUBLE_EQ(loop.Now(), 0.2);
}

} // namespace

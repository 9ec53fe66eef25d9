#include "support/QtApplication.h"
#include "system/events/QtEventLoop.h"
#include "system/events/VirtualEventLoop.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace {

TEST(VirtualEventLoop, DoEventsRunsOnlyWhatWasPendingAndMovesNoTime)
{
  platform::VirtualEventLoop loop;
  std::vector<int> ran;
  loop.Post([&] {
    ran.push_back(1);
    loop.Post([&] { ran.push_back(3); }); // queued during the pump: runs later
  });
  loop.Post([&] { ran.push_back(2); });
  loop.PostDelayed(1.0, [&] { ran.push_back(4); });
  loop.DoEvents();
  EXPECT_THAT(ran, ElementsAre(1, 2));
  EXPECT_EQ(loop.Now(), 0.0);
  loop.RunUntil(2.0);
  EXPECT_THAT(ran, ElementsAre(1, 2, 3, 4));
}

TEST(VirtualEventLoop, ANestedWaitHandlesLaterEventsCompletelyFirst)
{
  platform::VirtualEventLoop loop;
  QStringList trace;
  loop.PostAt(0.0, [&] {
    trace << QStringLiteral("outer starts");
    loop.WaitUntil(loop.Now() + 1.0);
    trace << QStringLiteral("outer ends at %1").arg(loop.Now());
  });
  loop.PostAt(0.4, [&] {
    trace << QStringLiteral("inner starts");
    loop.WaitUntil(loop.Now() + 1.0);
    trace << QStringLiteral("inner ends at %1").arg(loop.Now());
  });
  loop.RunUntil(5.0);
  EXPECT_THAT(trace, ElementsAre(u"outer starts", u"inner starts", u"inner ends at 1.4", u"outer ends at 1.4"));
}

TEST(VirtualEventLoop, TimersTickUntilStoppedAndInsideWaits)
{
  platform::VirtualEventLoop loop;
  int ticks = 0;
  const int id = loop.StartTimer(1, [&] { ++ticks; });
  loop.PostAt(0.0, [&] { loop.WaitUntil(0.1); });
  loop.RunUntil(0.1);
  EXPECT_EQ(ticks, 100);
  loop.StopTimer(id);
  loop.RunUntil(1.0);
  EXPECT_EQ(ticks, 100);
}

TEST(VirtualEventLoop, WhenIdleWaitsForTheRunningBlockToFinish)
{
  platform::VirtualEventLoop loop;
  QStringList trace;
  loop.Post([&] {
    loop.PostWhenIdle([&] { trace << QStringLiteral("idle at %1").arg(loop.Now()); });
    loop.WaitUntil(1.0);
    loop.DoEvents();
    trace << QStringLiteral("block done");
  });
  loop.RunUntil(2.0);
  EXPECT_THAT(trace, ElementsAre(u"block done", u"idle at 1"));
}

TEST(VirtualEventLoop, TimeOfDayWrapsAtMidnight)
{
  platform::VirtualEventLoop loop(86399.5);
  loop.RunUntil(1.0);
  EXPECT_NEAR(loop.TimeOfDay(), 0.5, 1e-9);
}

class QtLoop : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
};

TEST_F(QtLoop, WaitsDispatchEventsFromOtherThreadsAndEndOnTime)
{
  platform::QtEventLoop loop;
  std::vector<int> ran;
  std::thread poster([&] { loop.Post([&] { ran.push_back(1); }); });
  poster.join();
  loop.PostDelayed(0.05, [&] { ran.push_back(2); });
  const double start = loop.Now();
  loop.WaitUntil(start + 0.2);
  EXPECT_GE(loop.Now() - start, 0.2);
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST_F(QtLoop, WaitForEventReturnsOnceSomethingHappened)
{
  platform::QtEventLoop loop;
  bool ran = false;
  loop.PostDelayed(0.05, [&] { ran = true; });
  const double start = loop.Now();
  const double deadline = start + 30.0;
  // A few calls may return for other events of the loop; one that returns without sleeping, or one
  // that sleeps to its deadline, ends the test with the event not run or the deadline near.
  for (int call = 0; !ran && call < 20 && loop.Now() < deadline; ++call)
    loop.WaitForEvent(deadline);
  EXPECT_TRUE(ran);
  // Half the deadline: far beyond the 0.05 s the event takes on the busiest machine, yet a wait
  // that ignores the event and sleeps to the deadline stays beyond it.
  EXPECT_LT(loop.Now() - start, 15.0);
}

TEST_F(QtLoop, TimersTickWhileWaiting)
{
  platform::QtEventLoop loop;
  int ticks = 0;
  const int id = loop.StartTimer(1, [&] { ++ticks; });
  const double start = loop.Now();
  while (ticks < 5 && loop.Now() - start < 30.0)
    loop.WaitForEvent(loop.Now() + 1.0);
  loop.StopTimer(id);
  EXPECT_GE(ticks, 5);
}

} // namespace

#include "interfaces/Subscription.h"
#include "support/QtApplication.h"
#include "system/events/QtEventLoop.h"
#include "system/events/VirtualEventLoop.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ::testing::ElementsAre;

namespace {

TEST(VirtualEventLoop, DoEventsRunsOnlyWhatWasPendingAndMovesNoTime)
{
  platform::VirtualEventLoop loop;
  std::vector<int> ran;
  platform::Posted third;
  const platform::Posted first = loop.Post([&] {
    ran.push_back(1);
    third = loop.Post([&] { ran.push_back(3); }); // queued during the pump: runs later
  });
  const platform::Posted second = loop.Post([&] { ran.push_back(2); });
  const platform::Posted fourth = loop.PostDelayed(1.0, [&] { ran.push_back(4); });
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
  platform::Posted idle;
  const platform::Posted block = loop.Post([&] {
    idle = loop.PostWhenIdle([&] { trace << QStringLiteral("idle at %1").arg(loop.Now()); });
    loop.WaitUntil(1.0);
    loop.DoEvents();
    trace << QStringLiteral("block done");
  });
  loop.RunUntil(2.0);
  EXPECT_THAT(trace, ElementsAre(u"block done", u"idle at 1"));
}

// A posted task belongs to its handle: a handle that goes before the task runs takes it along, so
// that no task ever runs on an owner that is gone.
TEST(VirtualEventLoop, ATaskRunsOnlyWhileItsHandleLives)
{
  struct Case {
    const char* name;
    std::function<void(platform::Posted&)> meanwhile; // done to the handle before the task is due
    bool runs;
  };
  const Case cases[] = {
      {"kept", [](platform::Posted&) {}, true},
      {"cancelled", [](platform::Posted& handle) { handle.Cancel(); }, false},
      {"dropped", [](platform::Posted& handle) { handle = platform::Posted(); }, false},
      {"moved on", [](platform::Posted& handle) { platform::Posted taker = std::move(handle); }, false},
  };
  using Post = std::function<platform::Posted(platform::VirtualEventLoop&, std::function<void()>)>;
  const std::pair<const char*, Post> posts[] = {
      {"Post", [](platform::VirtualEventLoop& loop, std::function<void()> task) { return loop.Post(task); }},
      {"PostDelayed",
       [](platform::VirtualEventLoop& loop, std::function<void()> task) { return loop.PostDelayed(0.5, task); }},
      {"PostWhenIdle",
       [](platform::VirtualEventLoop& loop, std::function<void()> task) { return loop.PostWhenIdle(task); }},
  };
  for (const auto& [how, post] : posts)
    for (const Case& c : cases) {
      platform::VirtualEventLoop loop;
      bool ran = false;
      platform::Posted handle = post(loop, [&] { ran = true; });
      c.meanwhile(handle);
      loop.RunFor(1.0);
      EXPECT_EQ(ran, c.runs) << how << ", " << c.name;
    }
}

TEST(VirtualEventLoop, PostsDropWhatTheirOwnerLeftWhenItGoes)
{
  platform::VirtualEventLoop loop;
  std::vector<int> ran;
  {
    platform::Posts posts(loop);
    posts.Post([&] { ran.push_back(1); });
    posts.PostDelayed(0.5, [&] { ran.push_back(2); });
    loop.DoEvents();
    EXPECT_THAT(ran, ElementsAre(1));
    posts.CancelAll();
    posts.PostDelayed(0.2, [&] { ran.push_back(3); }); // after CancelAll: runs as usual
    posts.PostDelayed(2.0, [&] { ran.push_back(4); }); // still waiting when the owner goes
    loop.RunFor(1.0);
  }
  loop.RunFor(2.0);
  EXPECT_THAT(ran, ElementsAre(1, 3));
}

TEST(Observers, EachIsCalledWhileItsSubscriptionLivesAndMayEndOthersOrItself)
{
  platform::Observers<int> observers;
  std::vector<std::string> calls;
  platform::Subscription second;
  platform::Subscription first = observers.Subscribe([&](int n) {
    calls.push_back("first " + std::to_string(n));
    if (n == 2)
      second.End(); // ended during the call: not called again, not even in this round
  });
  second = observers.Subscribe([&](int n) { calls.push_back("second " + std::to_string(n)); });
  platform::Subscription late;
  platform::Subscription once = observers.Subscribe([&](int n) {
    calls.push_back("once " + std::to_string(n));
    once.End();
    late = observers.Subscribe([&](int m) { calls.push_back("late " + std::to_string(m)); }); // from the next round
  });
  observers.Notify(1);
  observers.Notify(2);
  first = platform::Subscription(); // moved over: ended
  observers.Notify(3);
  EXPECT_THAT(calls, ElementsAre("first 1", "second 1", "once 1", "first 2", "late 2", "late 3"));
  EXPECT_FALSE(observers.Empty());
  late.End();
  EXPECT_TRUE(observers.Empty());
}

TEST(Observers, ASubscriptionThatOutlivesWhatItObservesEndsHarmlessly)
{
  const auto held = std::make_shared<int>(0);
  platform::Subscription outliving;
  {
    platform::Observers<> observers;
    outliving = observers.Subscribe([held] {});
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1) << "the observer went with what it observed";
  outliving.End(); // reaches for nothing that has gone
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
  platform::Posted fromThread;
  std::thread poster([&] { fromThread = loop.Post([&] { ran.push_back(1); }); });
  poster.join();
  const platform::Posted delayed = loop.PostDelayed(0.05, [&] { ran.push_back(2); });
  const double start = loop.Now();
  loop.WaitUntil(start + 0.2);
  EXPECT_GE(loop.Now() - start, 0.2);
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST_F(QtLoop, WaitForEventReturnsOnceSomethingHappened)
{
  platform::QtEventLoop loop;
  bool ran = false;
  const platform::Posted posted = loop.PostDelayed(0.05, [&] { ran = true; });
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

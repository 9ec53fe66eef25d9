/*
 * Pins the lifetime rules between a subscription and the source it came from: either may go first,
 * and observers may add or end subscriptions while an event is being raised. What the observers
 * hear is collected in order, so an extra, lost or misplaced call fails the comparison.
 */
#include "interfaces/Subscription.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Subscription, EndsWhenItGoesAndOutlivesItsSourceHarmlessly)
{
  std::vector<int> heard;
  auto source = std::make_unique<Subscribers<int>>();
  {
    const Subscription a = source->Add([&heard](int n) { heard.push_back(n); });
    source->Raise(1);
  }
  source->Raise(2);
  EXPECT_EQ(heard, std::vector<int>({1})) << "called after its subscription went";
  EXPECT_EQ(source->Count(), 0U);

  Subscription b = source->Add([&heard](int n) { heard.push_back(10 * n); });
  Subscription moved = std::move(b);
  EXPECT_FALSE(b.Active()); // NOLINT(bugprone-use-after-move): a moved subscription is empty
  // The observer now hangs on moved alone, so 3 is heard once, as 10 * 3 = 30.
  source->Raise(3);
  source.reset();
  moved.End(); // the source is gone: nothing to do
  EXPECT_FALSE(moved.Active());
  EXPECT_EQ(heard, std::vector<int>({1, 30}));
}

TEST(Subscription, AnObserverMayEndOrAddSubscriptionsWhileBeingCalled)
{
  Subscribers<std::string> source;
  std::vector<std::string> heard;
  Subscription first;
  Subscription second;
  Subscription added;
  first = source.Add([&](const std::string& s) {
    heard.push_back("first " + s);
    second.End(); // not called for this event any more
    if (!added.Active())
      added = source.Add([&heard](const std::string& t) { heard.push_back("added " + t); });
    first.End(); // its own: the call goes on safely
  });
  second = source.Add([&heard](const std::string& s) { heard.push_back("second " + s); });
  // During "a" first ends second before its turn and then itself; added has to wait for the next
  // event, which leaves it alone to hear "b".
  source.Raise("a");
  source.Raise("b");
  EXPECT_EQ(heard, std::vector<std::string>({"first a", "added b"}));
}

} // namespace

/*
 * Runs a FloodQueue on a virtual clock and checks which lines it sends, in what order and at which
 * second. The sender handed to the queue notes each line with the loop's time, so a minute of
 * pacing is tested without waiting. Tests push numbered lines, let the clock run and compare the
 * notes.
 */
#include "platform/pacing/FloodQueue.h"
#include "system/events/VirtualEventLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using pacing::FloodQueue;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

/** A queue with the pace the network asks for (five at once, then one every two seconds). */
class Pacing : public ::testing::Test {
protected:
  struct Sent {
    double at;
    QByteArray line;
    bool operator==(const Sent&) const = default;
  };

  // Lines are named by number: Push(6, 7) pushes "6" to "12".
  void Push(int from, int count)
  {
    for (int i = from; i < from + count; ++i)
      queue->Push(QByteArray::number(i));
  }
  std::vector<QByteArray> Lines() const
  {
    std::vector<QByteArray> lines;
    for (const Sent& s : sent)
      lines.push_back(s.line);
    return lines;
  }
  std::vector<double> Times() const
  {
    std::vector<double> times;
    for (const Sent& s : sent)
      times.push_back(s.at);
    return times;
  }

  platform::VirtualEventLoop loop;
  std::vector<Sent> sent;
  // Declared after the loop and `sent`, which its sender uses, so it is destroyed before them.
  std::unique_ptr<FloodQueue> queue = std::make_unique<FloodQueue>(loop, 5, 2.0, [this](const QByteArray& line) {
    sent.push_back({loop.Now(), line});
  });
};

TEST_F(Pacing, FiveLinesGoAtOnceThenOneEveryTwoSecondsInOrder)
{
  Push(1, 12);
  EXPECT_EQ(sent.size(), 5u) << "the burst goes out while the lines are pushed";
  loop.RunFor(60);
  std::vector<QByteArray> expected;
  for (int i = 1; i <= 12; ++i)
    expected.push_back(QByteArray::number(i));
  EXPECT_THAT(Lines(), ElementsAreArray(expected));
  // Five go at 0, and the other seven follow two seconds apart, the last at 14.
  EXPECT_THAT(Times(), ElementsAre(0, 0, 0, 0, 0, 2, 4, 6, 8, 10, 12, 14));
}

TEST_F(Pacing, AQuietSpellEarnsTheBurstBackAndNoMore)
{
  Push(1, 5);
  loop.RunUntil(100); // long enough to earn far more than five
  // Of these seven, five go at 100 and two wait, for 102 and 104.
  Push(6, 7);
  loop.RunFor(60);
  EXPECT_THAT(Times(), ElementsAre(0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 102, 104));
}

TEST_F(Pacing, ALineAfterAPauseWaitsOnlyForTheRestOfItsInterval)
{
  Push(1, 5);
  loop.RunUntil(1); // half a line earned
  // One of the two seconds has passed, so the line goes at 2, not at 3.
  Push(6, 1);
  loop.RunFor(10);
  EXPECT_THAT(Times(), ElementsAre(0, 0, 0, 0, 0, 2));
}

TEST_F(Pacing, ALinePushedToTheFrontOvertakesTheWaitingOnes)
{
  Push(1, 8);
  queue->PushFront("JOIN");
  loop.RunFor(60);
  EXPECT_THAT(Lines(), ElementsAre("1", "2", "3", "4", "5", "JOIN", "6", "7", "8"));
}

TEST_F(Pacing, UrgentLinesOvertakeTheWaitingOnesInTheirOwnOrderAtTheSamePace)
{
  Push(1, 8);
  queue->PushUrgent("hello");
  queue->PushUrgent("again");
  // Pushed last, yet it goes ahead of the urgent lines too.
  queue->PushFront("JOIN");
  loop.RunFor(60);
  EXPECT_THAT(Lines(), ElementsAre("1", "2", "3", "4", "5", "JOIN", "hello", "again", "6", "7", "8"));
  EXPECT_THAT(Times(), ElementsAre(0, 0, 0, 0, 0, 2, 4, 6, 8, 10, 12));
  // "9" to "13" go at once, leaving "14" to "16" for "late" to overtake.
  Push(9, 8); // the burst earned back takes five
  queue->PushUrgent("late");
  EXPECT_THAT(queue->TakeAll(), ElementsAre("late", "14", "15", "16"));
}

TEST_F(Pacing, HeldLinesWaitAndAResumedQueueStartsWithAFullBurst)
{
  Push(1, 6);
  queue->Hold();
  Push(7, 4);
  loop.RunFor(60);
  EXPECT_EQ(sent.size(), 5u);
  // "6" was already waiting, and the four pushed during the hold join it.
  EXPECT_EQ(queue->Pending(), 5u);
  queue->Resume();
  loop.RunFor(60);
  EXPECT_THAT(Lines(), ElementsAre("1", "2", "3", "4", "5", "6", "7", "8", "9", "10"));
  EXPECT_THAT(Times(), ElementsAre(0, 0, 0, 0, 0, 60, 60, 60, 60, 60));
}

TEST_F(Pacing, TakingAllEmptiesTheQueueAtOnce)
{
  Push(1, 9);
  const auto rest = queue->TakeAll();
  EXPECT_THAT(rest, ElementsAre("6", "7", "8", "9"));
  loop.RunFor(60);
  EXPECT_EQ(sent.size(), 5u);
}

TEST_F(Pacing, AQueueDestroyedWhileLinesWaitLeavesNothingBehind)
{
  Push(1, 9);
  queue.reset();
  loop.RunFor(60); // its pending wake-up must find it gone
  EXPECT_EQ(sent.size(), 5u);
}

} // namespace

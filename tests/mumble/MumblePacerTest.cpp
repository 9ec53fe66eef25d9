#include "platform/mumble/MumblePacer.h"
#include "system/events/VirtualEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using mumble::MumblePacer;

/**
 * mumble-server's own limit as it works: a bucket that starts empty when the connection is made, takes
 * a token for each message while it holds fewer than `burst`, and loses one token for every whole
 * second since it last lost one; a message that finds it full is dropped without a word.
 */
class ServerBucket {
public:
  ServerBucket(double connectedAt, int burst) : m_last(connectedAt), m_burst(burst) {}

  bool Takes(double at)
  {
    const auto drained = static_cast<long>(std::floor((at - m_last) * 1000.0)) / 1000;
    if (drained > 0) {
      m_last = at;
      m_tokens = std::max(0L, m_tokens - drained);
    }
    if (m_tokens > m_burst - 1)
      return false;
    ++m_tokens;
    return true;
  }

private:
  double m_last;
  long m_burst;
  long m_tokens = 0;
};

struct Delivered {
  bool control = false;
  QByteArray bytes;
  double at = 0.0;
};

class Pacer : public ::testing::Test {
protected:
  /** Sends through a network that delays each message by up to `jitter` seconds, in order, to the server's bucket. */
  void Connect(double jitter)
  {
    m_jitter = jitter;
    server = std::make_unique<ServerBucket>(loop.Now(), 5);
    pacer.Restart();
  }

  platform::VirtualEventLoop loop;
  std::unique_ptr<ServerBucket> server;
  std::vector<Delivered> taken;
  std::vector<Delivered> dropped;
  MumblePacer pacer{loop, 5, 1.0, 0.25, [this](const MumblePacer::Item& item) {
                      // TCP keeps the order: a message never arrives before the one sent ahead of it.
                      m_arrival = std::max(m_arrival, loop.Now() + m_delay(m_random) * m_jitter);
                      Delivered d{item.control, item.bytes, m_arrival};
                      (server->Takes(m_arrival) ? taken : dropped).push_back(d);
                    }};

private:
  double m_jitter = 0.0;
  double m_arrival = 0.0;
  std::mt19937 m_random{7};
  std::uniform_real_distribution<double> m_delay{0.0, 1.0};
};

TEST_F(Pacer, ALongListingReachesTheServerWholeAndInOrderWhateverTheJitter)
{
  for (const double jitter : {0.0, 0.05, 0.2}) {
    taken.clear();
    dropped.clear();
    loop.RunFor(10.0);
    Connect(jitter);
    for (int i = 0; i < 40; ++i)
      pacer.Push(QByteArray::number(i));
    loop.RunFor(80.0);
    EXPECT_TRUE(dropped.empty()) << dropped.size() << " dropped with a jitter of " << jitter;
    ASSERT_EQ(taken.size(), 40U);
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(taken[i].bytes, QByteArray::number(i));
    // The pace is the server's, not much slower: four at once, then about one a second and a quarter.
    EXPECT_LT(taken.back().at - taken.front().at, 36 * 1.3 + 1.0);
  }
}

TEST_F(Pacer, AQuietSpellEarnsTheBurstBackAndControlGoesFirstEvenWhileTextIsHeld)
{
  Connect(0.0);
  for (int i = 0; i < 4; ++i)
    pacer.Push("a");
  EXPECT_EQ(taken.size(), 4U) << "four at once";
  pacer.Push("b");
  EXPECT_EQ(taken.size(), 4U) << "the fifth waits for a token";
  loop.RunFor(10.0);
  EXPECT_EQ(taken.size(), 5U);

  pacer.Hold();
  pacer.Push("held");
  pacer.PushControl("move");
  loop.RunFor(5.0);
  ASSERT_EQ(taken.size(), 6U);
  EXPECT_TRUE(taken.back().control);
  pacer.Resume();
  ASSERT_EQ(taken.size(), 7U);
  EXPECT_EQ(taken.back().bytes, "held");
  EXPECT_TRUE(dropped.empty());
}

TEST_F(Pacer, ANewConnectionKeepsTheTextsButNotTheOldControlMessages)
{
  Connect(0.0);
  pacer.Hold();
  pacer.Push("kept");
  for (int i = 0; i < 10; ++i)
    pacer.PushControl("old move");
  loop.RunFor(0.5);
  const std::size_t before = taken.size();
  Connect(0.0);
  pacer.Resume();
  loop.RunFor(5.0);
  ASSERT_EQ(taken.size(), before + 1);
  EXPECT_EQ(taken.back().bytes, "kept");
}

} // namespace

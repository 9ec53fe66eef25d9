#include "platform/stream/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr int kTarget = 44100;
constexpr double kHz = 1000.0;

struct RateCase {
  int rate;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

/** The pitch of the left channel from its first and last upward zero crossing, found to a fraction of a frame. */
double Pitch(const std::vector<float>& stereo, double rate)
{
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 2; i + 2 < stereo.size(); i += 2) {
    const float before = stereo[i - 2];
    const float now = stereo[i];
    if (before < 0.0F && now >= 0.0F) {
      const double at = static_cast<double>(i / 2 - 1) + before / (before - now);
      if (crossings == 0)
        first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// A song at any rate comes out at the stream's rate with exactly the frames its length calls for,
// however the frames are handed over, and a tone keeps its pitch and its level.
TEST_P(ResamplerRates, GivesExactlyTheFramesOfTheLengthAndKeepsThePitch)
{
  const int rate = GetParam().rate;
  constexpr int kSeconds = 20;
  const std::int64_t frames = std::int64_t{rate} * kSeconds;
  stream::Resampler resampler(kTarget);
  std::vector<float> out;
  std::vector<float> block;
  std::int64_t given = 0;
  std::size_t size = 1;
  while (given < frames) {
    // Blocks of changing sizes, as the device and the queue hand them on.
    size = size * 7 % 509 + 1;
    const std::int64_t take = std::min<std::int64_t>(static_cast<std::int64_t>(size), frames - given);
    block.resize(static_cast<std::size_t>(take) * 2);
    for (std::int64_t i = 0; i < take; ++i) {
      const float value = static_cast<float>(0.5 * std::sin(2.0 * M_PI * kHz * static_cast<double>(given + i) / rate));
      block[static_cast<std::size_t>(i) * 2] = value;
      block[static_cast<std::size_t>(i) * 2 + 1] = value;
    }
    ASSERT_TRUE(resampler.Convert(block.data(), static_cast<std::size_t>(take), rate, out));
    given += take;
  }
  resampler.Flush(out);

  // ceil(frames × 44100 / rate): not a frame more or less, at any length.
  const std::int64_t expected = (frames * kTarget + rate - 1) / rate;
  EXPECT_EQ(static_cast<std::int64_t>(out.size() / 2), expected);
  // Away from the ends, where the silence around the song comes in.
  const std::vector<float> middle(out.begin() + kTarget, out.end() - kTarget);
  EXPECT_NEAR(Pitch(middle, kTarget), kHz, kHz * 0.0002);
  double sum = 0.0;
  for (std::size_t i = 0; i < middle.size(); i += 2)
    sum += static_cast<double>(middle[i]) * middle[i];
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(middle.size() / 2)), 0.5 / std::sqrt(2.0), 0.005);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerRates,
                         ::testing::Values(RateCase{48000}, RateCase{32000}, RateCase{22050}, RateCase{11025},
                                           RateCase{96000}, RateCase{44100}));

// A song at another rate after the first: each keeps its own length, the end of the first whole.
TEST(Resampler, ARateChangeFlushesTheEndOfTheSongBefore)
{
  stream::Resampler resampler(kTarget);
  std::vector<float> out;
  const std::vector<float> second(48000 * 2, 0.25F);
  const std::vector<float> first(32000 * 2, 0.25F);
  ASSERT_TRUE(resampler.Convert(first.data(), 32000, 32000, out));
  const std::size_t before = out.size();
  ASSERT_TRUE(resampler.Convert(second.data(), 48000, 48000, out));
  EXPECT_GE(out.size(), 44100U * 2) << "the first second came out whole as the rate changed";
  EXPECT_LT(before, 44100U * 2) << "the converter held the end back until then";
  resampler.Flush(out);
  EXPECT_EQ(out.size(), 2U * 44100 * 2);
}

} // namespace

#include "platform/mediaplayer/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace platform {

namespace {
constexpr std::size_t kChannels = 2;
/** Zero crossings of the sinc on each side. */
constexpr int kZeroCrossings = 16;
/** The band kept, as a share of the lower rate's half. */
constexpr double kPassBand = 0.95;
constexpr double kKaiserBeta = 8.6;
/** Phases up to this many have their taps in a table; more are worked out frame by frame. */
constexpr std::int64_t kMostTabled = 2048;

double Kaiser(double x) // x from -1 to 1
{
  const double r = std::max(0.0, 1.0 - x * x);
  return std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(r)) / std::cyl_bessel_i(0.0, kKaiserBeta);
}
} // namespace

Resampler::Resampler(int targetRate) : m_target(targetRate) {}

void Resampler::Start(int rate)
{
  m_rate = rate;
  const std::int64_t common = std::gcd<std::int64_t>(m_target, rate);
  m_up = m_target / common;
  m_down = rate / common;
  m_cutoff = std::min(1.0, static_cast<double>(m_up) / static_cast<double>(m_down)) * kPassBand;
  m_half = static_cast<int>(std::ceil(kZeroCrossings / m_cutoff));
  m_table.clear();
  if (m_up <= kMostTabled) {
    m_table.resize(static_cast<std::size_t>(m_up) * 2 * static_cast<std::size_t>(m_half));
    for (std::int64_t phase = 0; phase < m_up; ++phase)
      Taps(phase, m_table.data() + phase * 2 * m_half);
  }
  // Silence in front, so that the first frame out has frames on both sides.
  m_history.assign(static_cast<std::size_t>(m_half) * kChannels, 0.0F);
  m_first = 0;
  m_in = m_half;
  m_whole = m_half;
  m_phase = 0;
  m_real = 0;
}

void Resampler::Taps(std::int64_t phase, float* taps) const
{
  // Tap j weighs frame (whole - m_half + 1 + j), at distance t from where the frame out stands.
  const double fraction = static_cast<double>(phase) / static_cast<double>(m_up);
  double sum = 0.0;
  for (int j = 0; j < 2 * m_half; ++j) {
    const double t = fraction + m_half - 1 - j;
    const double x = M_PI * m_cutoff * t;
    const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(x) / x;
    const double weight = sinc * Kaiser(t / m_half);
    taps[j] = static_cast<float>(weight);
    sum += weight;
  }
  // Each phase passes a steady level unchanged.
  for (int j = 0; j < 2 * m_half; ++j)
    taps[j] = static_cast<float>(taps[j] / sum);
}

bool Resampler::Convert(const float* frames, std::size_t count, int rate, std::vector<float>& out)
{
  if (rate <= 0)
    return false;
  if (rate != m_rate) {
    Flush(out);
    if (rate != m_target)
      Start(rate);
    m_rate = rate;
  }
  if (rate == m_target) {
    out.insert(out.end(), frames, frames + count * kChannels);
    return true;
  }
  m_history.insert(m_history.end(), frames, frames + count * kChannels);
  m_in += static_cast<std::int64_t>(count);
  m_real += static_cast<std::int64_t>(count);
  Produce(out, false);
  return true;
}

void Resampler::Flush(std::vector<float>& out)
{
  if (m_rate != 0 && m_rate != m_target) {
    // Silence behind, so that the last frames out have frames on both sides.
    m_history.resize(m_history.size() + static_cast<std::size_t>(m_half) * kChannels, 0.0F);
    m_in += m_half;
    Produce(out, true);
  }
  m_history.clear();
  m_rate = 0;
}

void Resampler::Produce(std::vector<float>& out, bool ending)
{
  std::vector<float> own;
  const std::int64_t end = m_half + m_real; // where the frames that came end
  for (;;) {
    // The frames out stand at m_half + n × m_down / m_up; they end where the frames in end.
    if (ending && m_whole >= end)
      break;
    if (m_whole + m_half >= m_in)
      break;
    const float* taps = nullptr;
    if (!m_table.empty()) {
      taps = m_table.data() + m_phase * 2 * m_half;
    } else {
      own.resize(2 * static_cast<std::size_t>(m_half));
      Taps(m_phase, own.data());
      taps = own.data();
    }
    const float* in = m_history.data() + (m_whole - m_half + 1 - m_first) * static_cast<std::int64_t>(kChannels);
    float left = 0.0F;
    float right = 0.0F;
    for (std::ptrdiff_t j = 0; j < 2 * static_cast<std::ptrdiff_t>(m_half); ++j) {
      left += taps[j] * in[2 * j];
      right += taps[j] * in[2 * j + 1];
    }
    out.push_back(left);
    out.push_back(right);
    m_phase += m_down;
    m_whole += m_phase / m_up;
    m_phase %= m_up;
  }
  // What no frame out needs any more goes.
  const std::int64_t keep = m_whole - m_half + 1;
  if (keep > m_first) {
    m_history.erase(m_history.begin(), m_history.begin() + (keep - m_first) * static_cast<std::int64_t>(kChannels));
    m_first = keep;
  }
}

} // namespace platform

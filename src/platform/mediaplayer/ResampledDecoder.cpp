#include "platform/mediaplayer/ResampledDecoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {
/** Frames of the file read at a time. */
constexpr std::size_t kRead = 1024;
/** Reads in a row that yield nothing and no end before the file counts as ended, lest it hang. */
constexpr int kMostEmptyReads = 4;
} // namespace

ResampledDecoder::ResampledDecoder(std::unique_ptr<Decoder> decoder, long rate)
    : m_decoder(std::move(decoder)), m_rate(rate), m_resampler(static_cast<int>(rate)), m_in(kRead * kChannels)
{
}

std::int64_t ResampledDecoder::ToOwn(std::int64_t fileFrames) const
{
  const long fileRate = std::max(m_decoder->Rate(), 1L);
  // Rounded up, as the converter gives a frame for every place up to the file's last frame.
  return (fileFrames * m_rate + fileRate - 1) / fileRate;
}

std::int64_t ResampledDecoder::ToFile(std::int64_t frames) const
{
  return frames * m_decoder->Rate() / std::max(m_rate, 1L);
}

Decoder::ReadResult ResampledDecoder::Read(float* out, std::size_t frames) noexcept
{
  ReadResult result;
  int empty = 0;
  while ((m_out.size() / kChannels) - m_taken < frames && !m_ended) {
    const ReadResult read = m_decoder->Read(m_in.data(), kRead);
    if (read.error != nullptr)
      m_error = read.error;
    if (read.frames > 0)
      m_resampler.Convert(m_in.data(), read.frames, static_cast<int>(m_decoder->Rate()), m_out);
    if (read.end || (read.frames == 0 && ++empty >= kMostEmptyReads)) {
      m_resampler.Flush(m_out);
      m_ended = true;
    }
  }
  const std::size_t available = m_out.size() / kChannels - m_taken;
  result.frames = std::min(frames, available);
  std::memcpy(out, m_out.data() + m_taken * kChannels, result.frames * kChannels * sizeof(float));
  m_taken += result.frames;
  if (m_taken * kChannels == m_out.size()) {
    m_out.clear(); // keeps its room: no allocation at the next read
    m_taken = 0;
  } else if (m_taken > kRead * 8) {
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_taken * kChannels));
    m_taken = 0;
  }
  result.end = m_ended && m_out.size() / kChannels == m_taken;
  result.error = std::exchange(m_error, nullptr);
  return result;
}

std::optional<std::int64_t> ResampledDecoder::Seek(std::int64_t frame) noexcept
{
  const std::optional<std::int64_t> reached = m_decoder->Seek(ToFile(frame));
  if (!reached)
    return std::nullopt;
  // What the converter held belongs to the place left: it starts afresh from there.
  m_resampler.Flush(m_out);
  m_out.clear();
  m_taken = 0;
  m_ended = false;
  return *reached == ToFile(frame) ? frame : ToOwn(*reached);
}

std::optional<std::int64_t> ResampledDecoder::MeasureLength(const std::atomic<bool>& cancel) const
{
  const std::optional<std::int64_t> length = m_decoder->MeasureLength(cancel);
  if (!length)
    return std::nullopt;
  return ToOwn(*length);
}

} // namespace platform

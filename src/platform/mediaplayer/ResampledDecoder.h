#pragma once

#include "platform/mediaplayer/Decoder.h"
#include "platform/mediaplayer/Resampler.h"

#include <memory>
#include <vector>

namespace platform {

/**
 * A decoder whose frames come at another rate than its file's: those of `decoder`, brought to `rate`
 * by the Resampler. The player plays a song that follows one of another rate through it, so that the
 * device goes on at the rate it runs at and the join has no gap. Lengths and seeks are counted in
 * frames at `rate`.
 */
class ResampledDecoder final : public Decoder {
public:
  ResampledDecoder(std::unique_ptr<Decoder> decoder, long rate);

  const QString& Path() const override { return m_decoder->Path(); }
  long Rate() const override { return m_rate; }
  std::int64_t Length() const override { return ToOwn(m_decoder->Length()); }
  ReadResult Read(float* out, std::size_t frames) noexcept override;
  std::optional<std::int64_t> Seek(std::int64_t frame) noexcept override;
  std::string LastError() const override { return m_decoder->LastError(); }
  std::optional<std::int64_t> MeasureLength(const std::atomic<bool>& cancel) const override;

private:
  /** Frames of the file at its rate, counted at this decoder's rate, and back. */
  std::int64_t ToOwn(std::int64_t fileFrames) const;
  std::int64_t ToFile(std::int64_t frames) const;

  std::unique_ptr<Decoder> m_decoder;
  long m_rate;
  Resampler m_resampler;
  std::vector<float> m_in;  ///< a read of the file's frames
  std::vector<float> m_out; ///< converted, from m_taken on not yet read
  std::size_t m_taken = 0;
  bool m_ended = false;
  const char* m_error = nullptr;
};

} // namespace platform

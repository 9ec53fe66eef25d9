#include "platform/stream/StreamEncoder.h"

#include "platform/stream/Mp3Encoder.h"
#include "platform/stream/OggOpusEncoder.h"

#include <random>

namespace stream {

namespace {

/** LAME's encoder behind the stream's interface. */
class Mp3StreamEncoder final : public StreamEncoder {
public:
  explicit Mp3StreamEncoder(Mp3Encoder encoder) : m_encoder(std::move(encoder)) {}

  bool Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out) override
  {
    return m_encoder.Encode(frames, count, out);
  }
  std::string Error() const override { return "lame_encode_buffer_interleaved_ieee_float failed"; }

private:
  Mp3Encoder m_encoder;
};

/** Libopus's encoder in its Ogg pages behind the stream's interface. */
class OpusStreamEncoder final : public StreamEncoder {
public:
  explicit OpusStreamEncoder(std::unique_ptr<OggOpusEncoder> encoder) : m_encoder(std::move(encoder)) {}

  bool Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out) override
  {
    return m_encoder->Encode(frames, count, out);
  }
  bool TitlesInStream() const override { return true; }
  void Retitle(const std::string& title) override { m_encoder->Retitle(title); }
  std::string Error() const override { return m_encoder->Error(); }

private:
  std::unique_ptr<OggOpusEncoder> m_encoder;
};

} // namespace

int CodecRate(StreamCodec codec) { return codec == StreamCodec::Opus ? OggOpusEncoder::kRate : 44100; }

const char* CodecName(StreamCodec codec) { return codec == StreamCodec::Opus ? "opus" : "mp3"; }

std::unique_ptr<StreamEncoder> MakeStreamEncoder(StreamCodec codec, int kbps, const std::string& title,
                                                 std::string& error)
{
  if (codec == StreamCodec::Opus) {
    // Each connection's logical streams get serial numbers of their own, so that a listener who
    // stays across a reconnection never sees one number stand for two streams.
    thread_local std::mt19937 serials{std::random_device{}()};
    auto encoder = OggOpusEncoder::Make(kbps, title, static_cast<std::uint32_t>(serials()), error);
    if (!encoder)
      return nullptr;
    return std::make_unique<OpusStreamEncoder>(std::move(encoder));
  }
  std::optional<Mp3Encoder> encoder = Mp3Encoder::Make(CodecRate(codec), kbps, error);
  if (!encoder)
    return nullptr;
  return std::make_unique<Mp3StreamEncoder>(std::move(*encoder));
}

} // namespace stream

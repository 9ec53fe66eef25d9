#include "platform/stream/Mp3Encoder.h"

#include <lame/lame.h>

#include <climits>

namespace stream {

namespace {
/**
 * LAME's "fast, ok quality" setting: at 128 kbit/s and up it is hard to tell from the slower ones on
 * a chat room's stream, and it costs a third less than -q 5, so that streaming stays a small part of
 * what tunzel costs (about 0.4 s of processor time for a minute of music).
 */
constexpr int kQuality = 7;
} // namespace

void Mp3Encoder::Deleter::operator()(lame_global_struct* lame) const { lame_close(lame); }

std::optional<Mp3Encoder> Mp3Encoder::Make(int rate, int kbps, std::string& error)
{
  lame_global_flags* lame = lame_init();
  if (lame == nullptr) {
    error = "lame_init: out of memory";
    return std::nullopt;
  }
  Mp3Encoder encoder(lame);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, kbps);
  lame_set_quality(lame, kQuality);
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) {
    error = "lame_init_params: LAME refuses " + std::to_string(kbps) + " kbit/s at " + std::to_string(rate) + " Hz";
    return std::nullopt;
  }
  return encoder;
}

bool Mp3Encoder::Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out)
{
  // LAME's own bound for the output of `count` frames: 1.25 × count + 7200 bytes.
  const std::size_t room = count + count / 4 + 7200;
  if (count > INT_MAX / 2 || room > INT_MAX)
    return false;
  const std::size_t start = out.size();
  out.resize(start + room);
  const int written = lame_encode_buffer_interleaved_ieee_float(m_lame.get(), frames, static_cast<int>(count),
                                                                out.data() + start, static_cast<int>(room));
  out.resize(start + static_cast<std::size_t>(written > 0 ? written : 0));
  return written >= 0;
}

} // namespace stream

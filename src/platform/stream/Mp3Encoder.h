#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lame_global_struct;

namespace stream {

/**
 * LAME, set up for a stream: stereo at one rate, constant bit rate, no tag frames (a listener
 * joins anywhere), so that every call gives bytes that can go to the server as they are.
 */
class Mp3Encoder {
public:
  /** Nothing, with `error` telling why, when LAME refuses the settings. */
  static std::optional<Mp3Encoder> Make(int rate, int kbps, std::string& error);

  /**
   * Encodes `count` interleaved stereo frames (floats from -1 to 1) and appends the MP3 bytes that
   * are ready to `out`; LAME keeps about a frame and a half back. False when LAME fails.
   */
  bool Encode(const float* frames, std::size_t count, std::vector<unsigned char>& out);

private:
  struct Deleter {
    void operator()(lame_global_struct* lame) const;
  };
  explicit Mp3Encoder(lame_global_struct* lame) : m_lame(lame) {}

  std::unique_ptr<lame_global_struct, Deleter> m_lame;
};

} // namespace stream

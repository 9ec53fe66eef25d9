#pragma once

#include "platform/mediaplayer/BlockRing.h"

#include <cstddef>
#include <cstdint>

namespace platform {

/** One block of decoded frames, and where in the file it belongs. */
struct FrameBlock {
  static constexpr std::size_t kChannels = 2;
  static constexpr std::size_t kBlockFrames = 1024;

  std::uint32_t generation = 0;
  std::uint32_t frames = 0;
  std::int64_t start = 0; ///< the file's frame that the block starts with
  bool last = false;      ///< the file ends after this block
  /** The number of the song (its Open, or the next song's) the block belongs to, for its level. */
  std::uint32_t open = 0;
  /** With `last`: the number of the song that the decoder went on with after it (0: none). */
  std::uint32_t follows = 0;
  float samples[kBlockFrames * kChannels];
};

/**
 * The ring of blocks of decoded frames: the decoder thread fills blocks at the back, the audio
 * callback takes them from the front, neither ever waiting for the other (a `BlockRing`).
 *
 * Each block says where in the file it belongs (the generation of the command that the decoder was
 * following, the frame it starts at) and whether the file ends after it, so the callback can skip
 * what a seek made stale and knows where a song ends without asking anyone.
 */
class FrameRing : public BlockRing<FrameBlock> {
public:
  using Block = FrameBlock;
  static constexpr std::size_t kChannels = Block::kChannels;
  static constexpr std::size_t kBlockFrames = Block::kBlockFrames;
  static constexpr std::size_t kBlocks = 64;

  FrameRing() : BlockRing(kBlocks) {}
};

} // namespace platform

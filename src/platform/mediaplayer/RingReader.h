#pragma once

#include "platform/mediaplayer/Playback.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

/**
 * The audio callback's side of the player's ring: it takes the decoded frames of the generation that
 * plays, skips what an order made stale, and says what it rendered through Playback::rendered. It
 * runs on the audio thread only, never blocks, locks or allocates.
 *
 * A device buffer is either all sound or all silence: frames are taken only once the ring holds a
 * whole buffer of them, or the rest of the song up to its end. Until then (a new order whose first
 * frames are still being decoded, a decoder held up) the buffer stays silent and the position holds,
 * so a song never starts with a sliver of sound and then a gap.
 */
class RingReader {
public:
  explicit RingReader(Playback& playback) : m_playback(playback) {}

  /**
   * Copies the next `frames` decoded frames into `out` (interleaved stereo) when they are there and
   * playback runs; returns how many it copied: `frames`, fewer only where the song ends, or 0.
   */
  std::size_t Take(float* out, std::size_t frames) noexcept;

  /** The number of the song (Playback's) of the frames taken last, for its level. */
  std::uint32_t Song() const noexcept { return m_song; }
  /** Whether a song began since the last call: its level starts at its own. */
  bool TakeCut() noexcept { return std::exchange(m_cut, false); }

private:
  /** Whether `block` belongs to an order older than `generation`, or to the song that ended. */
  bool Stale(const FrameRing::Block& block, std::uint32_t generation) const noexcept;
  void DropStale(std::uint32_t generation) noexcept;
  /** Whether the ring holds `frames` frames of `generation`, or all that is left of its song. */
  bool Holds(std::size_t frames, std::uint32_t generation, bool repeat) const noexcept;
  std::size_t CopyDecoded(float* out, std::size_t frames, std::uint32_t generation, bool repeat) noexcept;
  /** Whether the song that ends with `block` runs into the next one, as the decoder and the player ask. */
  bool Follows(const FrameRing::Block& block, std::uint32_t generation) const noexcept;

  Playback& m_playback;
  std::uint32_t m_offset = 0;                    ///< frames already taken from the front block
  std::uint32_t m_endedGeneration = 0xFFFFFFFFU; ///< the generation whose end was rendered
  std::uint32_t m_song = 0;                      ///< the song of the block taken from last
  bool m_cut = false;                            ///< a song began
};

} // namespace platform

#pragma once

#include "platform/mediaplayer/FrameRing.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>

namespace platform {

/**
 * What the three threads of the player share, all of it lock-free: the user-interface thread gives
 * orders, the decoder thread fills the ring, the audio callback empties it and says what it rendered.
 *
 * A generation numbers each order that makes what is in the ring stale (Open, a seek, Stop, a
 * restart): the user-interface thread counts it up first, so the callback skips older blocks at once,
 * and the decoder thread tags the blocks it decodes for that order with it.
 */
struct Playback {
  FrameRing ring;
  /** The generation that the callback plays (user-interface thread to callback). */
  std::atomic<std::uint32_t> generation{0};
  /** Whether the callback takes frames from the ring: false while paused or stopped. */
  std::atomic<bool> running{false};
  /** Whether the song's end runs into its start: read by the decoder and, at the seam, by the callback. */
  std::atomic<bool> repeat{false};
  /**
   * The number of the song that is to follow the open one at its end (0: none): set by the
   * user-interface thread, read by the decoder as it reaches the end and by the callback at the seam.
   */
  std::atomic<std::uint32_t> follow{0};
  /** The number of the following song that the callback ran into last (callback to user-interface thread). */
  std::atomic<std::uint32_t> followed{0};
  /**
   * A song that the decoder went on with when the last block of the generation's song was in the ring
   * already, as PackLate packs it: the callback follows it at that block as if the block said so.
   */
  std::atomic<std::uint64_t> lateFollow{0};
  /** The crossfade into a following song, in milliseconds; 0: a gapless join (user-interface thread to decoder). */
  std::atomic<std::uint32_t> fadeMs{0};
  /** Whether the callback applies each song's level (user-interface thread to callback). */
  std::atomic<bool> leveling{false};
  /** The level gains measured so far, by song number (see PackLevel), written by the loudness meter. */
  static constexpr std::size_t kLevelSlots = 4;
  std::atomic<std::uint64_t> levels[kLevelSlots] = {};
  /** What the callback rendered last: see PackRendered. */
  std::atomic<std::uint64_t> rendered{0};
  /** The exact length measured on the decoder side: see PackLength. */
  std::atomic<std::uint64_t> measured{0};
};

constexpr std::uint64_t kFrameBits = 47;
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << kFrameBits) - 1;

/** The generation (its low 16 bits), whether its song ended, and the frame after the last one rendered. */
constexpr std::uint64_t PackRendered(std::uint32_t generation, bool ended, std::int64_t frame)
{
  return (std::uint64_t{generation & 0xFFFFU} << 48) | (std::uint64_t{ended} << kFrameBits) |
         (static_cast<std::uint64_t>(frame) & kFrameMask);
}
constexpr bool SameGeneration(std::uint64_t rendered, std::uint32_t generation)
{
  return (rendered >> 48) == (generation & 0xFFFFU);
}
constexpr bool RenderedEnd(std::uint64_t rendered) { return ((rendered >> kFrameBits) & 1U) != 0; }
constexpr std::int64_t RenderedFrame(std::uint64_t rendered)
{
  return static_cast<std::int64_t>(rendered & kFrameMask);
}

/** The number of the Open that was measured (low 16 bits) and its length in frames. */
constexpr std::uint64_t PackLength(std::uint32_t open, std::int64_t frames)
{
  return (std::uint64_t{open & 0xFFFFU} << 48) | (static_cast<std::uint64_t>(frames) & ((std::uint64_t{1} << 48) - 1));
}
constexpr bool SameOpen(std::uint64_t measured, std::uint32_t open) { return (measured >> 48) == (open & 0xFFFFU); }
constexpr std::int64_t MeasuredFrames(std::uint64_t measured)
{
  return static_cast<std::int64_t>(measured & ((std::uint64_t{1} << 48) - 1));
}

/** A song's number (low 16 bits) and its level gain, linear, as one word; 0 stands for none. */
inline std::uint64_t PackLevel(std::uint32_t song, float gain)
{
  return (std::uint64_t{1} << 63) | (std::uint64_t{song & 0xFFFFU} << 32) | std::bit_cast<std::uint32_t>(gain);
}
/** The gain of song `song` if `packed` holds it. */
inline std::optional<float> LevelOf(std::uint64_t packed, std::uint32_t song)
{
  if ((packed >> 63) == 0 || ((packed >> 32) & 0xFFFFU) != (song & 0xFFFFU))
    return std::nullopt;
  return std::bit_cast<float>(static_cast<std::uint32_t>(packed & 0xFFFFFFFFU));
}

/** The generation (low 16 bits) at whose end the song numbered `follows` follows late. */
constexpr std::uint64_t PackLate(std::uint32_t generation, std::uint32_t follows)
{
  return (std::uint64_t{1} << 63) | (std::uint64_t{generation & 0xFFFFU} << 32) | follows;
}
/** The song that follows late at the end of `generation`, or 0. */
constexpr std::uint32_t LateFollows(std::uint64_t packed, std::uint32_t generation)
{
  if ((packed >> 63) == 0 || ((packed >> 32) & 0xFFFFU) != (generation & 0xFFFFU))
    return 0;
  return static_cast<std::uint32_t>(packed & 0xFFFFFFFFU);
}

/** Whether generation `a` was given before `b` (the counters wrap). */
constexpr bool Older(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

} // namespace platform

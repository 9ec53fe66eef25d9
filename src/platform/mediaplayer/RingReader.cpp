#include "platform/mediaplayer/RingReader.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kChannels = FrameRing::kChannels;

} // namespace

bool RingReader::Stale(const FrameRing::Block& block, std::uint32_t generation) const noexcept
{
  return Older(block.generation, generation) || block.generation == m_endedGeneration;
}

void RingReader::DropStale(std::uint32_t generation) noexcept
{
  FrameRing& ring = m_playback.ring;
  while (const FrameRing::Block* block = ring.Front()) {
    if (!Stale(*block, generation))
      break;
    ring.PopFront();
    m_offset = 0;
  }
}

bool RingReader::Follows(const FrameRing::Block& block, std::uint32_t generation) const noexcept
{
  const std::uint32_t follows = block.follows != 0
                                    ? block.follows
                                    : LateFollows(m_playback.lateFollow.load(std::memory_order_acquire), generation);
  return follows != 0 && follows == m_playback.follow.load(std::memory_order_acquire);
}

bool RingReader::Holds(std::size_t frames, std::uint32_t generation, bool repeat) const noexcept
{
  std::size_t held = 0;
  std::uint32_t offset = m_offset;
  for (std::size_t i = 0; const FrameRing::Block* block = m_playback.ring.Peek(i); ++i) {
    if (block->generation != generation)
      return false;
    held += block->frames - offset;
    offset = 0;
    // With the repeat on, the start follows the end: it must be there too; so does the next song.
    if (held >= frames || (block->last && !repeat && !Follows(*block, generation)))
      return true;
  }
  return false;
}

std::size_t RingReader::CopyDecoded(float* out, std::size_t frames, std::uint32_t generation, bool repeat) noexcept
{
  FrameRing& ring = m_playback.ring;
  std::size_t done = 0;
  bool ended = false;
  std::int64_t position = 0;
  while (done < frames) {
    const FrameRing::Block* block = ring.Front();
    if (block == nullptr)
      break; // only where the song ends: Holds made sure of the rest
    const std::size_t take = std::min<std::size_t>(block->frames - m_offset, frames - done);
    std::memcpy(out + done * kChannels, block->samples + std::size_t{m_offset} * kChannels,
                take * kChannels * sizeof(float));
    done += take;
    m_offset += static_cast<std::uint32_t>(take);
    position = block->start + m_offset;
    if (block->open != m_song) {
      m_song = block->open;
      m_cut = true;
    }
    if (m_offset < block->frames)
      continue;
    const bool last = block->last;
    const bool follows = last && !repeat && Follows(*block, generation);
    const std::uint32_t song = block->follows != 0
                                   ? block->follows
                                   : LateFollows(m_playback.lateFollow.load(std::memory_order_acquire), generation);
    ring.PopFront();
    m_offset = 0;
    // The seam: the start follows only while the repeat is on, the next song only while it is still
    // the one asked for; blocks that the decoder decoded past the end meanwhile are dropped otherwise.
    if (follows) {
      m_playback.followed.store(song, std::memory_order_release);
      continue;
    }
    if (last && !repeat) {
      ended = true;
      m_endedGeneration = generation;
      break;
    }
  }
  m_playback.rendered.store(PackRendered(generation, ended, position), std::memory_order_release);
  return done;
}

std::size_t RingReader::Take(float* out, std::size_t frames) noexcept
{
  const std::uint32_t generation = m_playback.generation.load(std::memory_order_acquire);
  // What an order made stale goes at once, whether or not anything plays.
  DropStale(generation);
  if (!m_playback.running.load(std::memory_order_acquire) || generation == m_endedGeneration)
    return 0;
  // Read once, so that the seam is judged alike by the check and by the copy.
  const bool repeat = m_playback.repeat.load(std::memory_order_acquire);
  if (!Holds(frames, generation, repeat))
    return 0; // silence, and the position holds
  return CopyDecoded(out, frames, generation, repeat);
}

} // namespace platform

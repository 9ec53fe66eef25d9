#pragma once

#include "platform/mediaplayer/DecodedSound.h"
#include "platform/mediaplayer/Decoder.h"
#include "platform/mediaplayer/Playback.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

/**
 * The player's decoder thread: it keeps about half a second of decoded frames in the ring ahead of
 * the audio callback, reads the file as it goes, and follows the orders of the user-interface thread.
 * At the end of the song it goes on from the start by itself while `repeat` is set, or else into the
 * start of the next song, when one was given and it is still the one to `follow`. A helper thread
 * measures the exact length of a newly opened file while it already plays.
 *
 * Its mutex is shared with the user-interface thread only (to hand over orders), never with the
 * audio callback, which it meets through the ring and the atomics of Playback alone. Between orders
 * it sleeps until the ring needs filling: a few times a second while playing, not at all while paused.
 */
class DecoderThread {
public:
  explicit DecoderThread(Playback& playback);
  ~DecoderThread();
  DecoderThread(const DecoderThread&) = delete;
  DecoderThread& operator=(const DecoderThread&) = delete;

  /** Plays `decoder` from its start as generation `generation`; `open` numbers it for the length. */
  void Open(std::unique_ptr<Decoder> decoder, std::uint32_t generation, std::uint32_t open, long rate);
  /** Goes on from `frame` as generation `generation`. */
  void Seek(std::uint32_t generation, std::int64_t frame);
  /**
   * The song that follows the open one, numbered `number` (see Playback::follow), `open` numbering it
   * for the length; nullptr: none. Leaves what plays as it is.
   */
  void Next(std::unique_ptr<Decoder> decoder, std::uint32_t number, std::uint32_t open);
  /** Drops the file. */
  void Close(std::uint32_t generation);
  /** Looks again at once: playing resumed, or the repeat was switched on. */
  void Wake();
  /**
   * Hands a copy of every block decoded while Playback::leveling is on to `sound` (nullptr: nobody),
   * which must outlive this thread or be unset first.
   */
  void SetDecodedSound(DecodedSound* sound);

private:
  struct Order {
    enum class Kind { Open, Seek, Close, Next } kind;
    std::uint32_t generation = 0;
    std::int64_t frame = 0;
    std::unique_ptr<Decoder> decoder;
    std::uint32_t open = 0;
    long rate = 0;
    std::uint32_t follows = 0; ///< Next: the song's number
  };

  void Give(Order order);
  void Run();
  void Follow(Order& order);
  /** Decodes while the ring wants frames; says how long the thread may sleep (nothing: until woken). */
  std::optional<std::chrono::microseconds> Fill();
  std::optional<std::chrono::microseconds> FillRing();
  /** A next song named once the end was in the ring: goes on with it now; whether it did. */
  bool CrossLate();
  /**
   * Decodes the next block into `block` (mixing the next song in while a fade runs) and pushes it;
   * false when the song ended with it and nothing goes on. `late`: the first block after CrossLate.
   */
  bool PushNext(FrameRing::Block& block, bool& late);
  void DecodeBlock(FrameRing::Block& block);
  void Rewind();
  /** Goes on with the next song, keeping the one that ends for a seek that comes before the seam is heard. */
  void Cross();
  /** A seek in the song that ends, while the next one was decoded but not yet heard: back to it. */
  void Uncross();
  /** When the fade into the next song begins with the block decoded next: its length in frames. */
  std::optional<std::int64_t> FadeBegins() const;
  /** Mixes the next song's frames into `block` of the song that ends, on the equal-power curves. */
  void MixNext(FrameRing::Block& block);
  /** Hands decoded frames of song `song` to the decoded sound's receiver, while leveling is on. */
  void Hand(std::uint32_t song, long rate, std::int64_t start, const float* samples, std::size_t frames, bool last);
  void StartMeasuring();
  void StopMeasuring();
  bool EndWasRendered() const;

  Playback& m_playback;

  // Shared with the user-interface thread, under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Order> m_orders;
  bool m_woken = false;
  bool m_quit = false;
  std::atomic<bool> m_ordered{false}; ///< an order waits: decoding breaks off for it

  // The decoder thread's own.
  std::unique_ptr<Decoder> m_decoder;
  std::uint32_t m_generation = 0;
  std::int64_t m_position = 0;         ///< the frame that the next block starts with
  bool m_fromStart = false;            ///< decoded without a seek since the start: at the end, the length
  bool m_atEnd = false;                ///< the block with the end is in the ring
  bool m_mustEnd = false;              ///< a seek failed: the song ends where it is
  std::uint64_t m_generationStart = 0; ///< the ring's count of blocks when the generation began
  std::uint32_t m_open = 0;
  long m_rate = 0;
  std::unique_ptr<Decoder> m_next; ///< the song to go on with at the end
  std::uint32_t m_nextNumber = 0;
  std::uint32_t m_nextOpen = 0;
  std::unique_ptr<Decoder> m_previous; ///< the song before, until the seam is heard
  std::uint32_t m_previousOpen = 0;
  std::uint32_t m_crossed = 0; ///< the number of the song gone on with, 0 when none
  bool m_lateCross = false;    ///< the next song came once this one's end was in the ring: it goes on after it
  bool m_fading = false;       ///< the next song is being mixed in
  std::int64_t m_fadeStart = 0;
  std::int64_t m_fadeFrames = 0;
  std::int64_t m_nextConsumed = 0; ///< frames of the next song mixed in so far
  std::vector<float> m_mix;
  std::atomic<DecodedSound*> m_sound{nullptr};
  bool m_handed = false; ///< frames went to m_sound in this fill
  std::atomic<bool> m_stopMeasuring{false};
  std::thread m_measurer;

  std::thread m_thread; // last: it starts once everything above exists
};

} // namespace platform

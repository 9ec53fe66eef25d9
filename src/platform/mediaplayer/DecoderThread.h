#pragma once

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

namespace platform {

/**
 * The player's decoder thread: it keeps about half a second of decoded frames in the ring ahead of
 * the audio callback, reads the file as it goes, and follows the orders of the user-interface thread.
 * At the end of the song it goes on from the start by itself while `repeat` is set. A helper thread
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
  /** Drops the file. */
  void Close(std::uint32_t generation);
  /** Looks again at once: playing resumed, or the repeat was switched on. */
  void Wake();

private:
  struct Order {
    enum class Kind { Open, Seek, Close } kind;
    std::uint32_t generation = 0;
    std::int64_t frame = 0;
    std::unique_ptr<Decoder> decoder;
    std::uint32_t open = 0;
    long rate = 0;
  };

  void Give(Order order);
  void Run();
  void Follow(Order& order);
  /** Decodes while the ring wants frames; says how long the thread may sleep (nothing: until woken). */
  std::optional<std::chrono::microseconds> Fill();
  void DecodeBlock(FrameRing::Block& block);
  void Rewind();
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
  std::atomic<bool> m_stopMeasuring{false};
  std::thread m_measurer;

  std::thread m_thread; // last: it starts once everything above exists
};

} // namespace platform

#pragma once

#include "platform/mediaplayer/RenderedAudioSink.h"
#include "platform/stream/IcecastConnection.h"
#include "platform/stream/RenderedQueue.h"
#include "platform/stream/Secret.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace stream {

/**
 * Sends what the player renders to an Icecast mount as one continuous stream: MP3 at 44.1 kHz, or
 * Ogg Opus at 48 kHz, stereo, at a constant bit rate. The audio callback only copies its buffers into a bounded queue
 * (what does not fit is dropped, so a stalled stream never holds up the sound); a thread of the stream's own resamples,
 * encodes and sends, and keeps the stream going with silence while no frames come (the device may sleep while nothing
 * plays), so that listeners stay connected.
 *
 * The connection is made in the background and made again after it breaks, waiting 1 s, then twice
 * as long after each failure, up to 60 s; a connection counts as made, and the wait starts again
 * from 1 s, only once it has carried the stream for a second, so that a server that takes the
 * connection and drops it at once is not asked again every second. What goes wrong is said once on standard error, with
 * "tunzel: stream: " in front; a refusal by the server is also handed to `onRefusal` (on the
 * stream's thread), for the client window. Nothing of it ever names the password.
 *
 * An MP3 stream's title goes to the server on a request of its own, on a third thread, so that
 * neither the audio nor the sending ever waits for it: a request the server does not answer is
 * given up after a few seconds and made again a second later, the trouble said once until a title
 * goes through. An Ogg stream carries its titles itself, in the comments of a new logical stream
 * for each (Icecast takes no title requests for Ogg Opus).
 */
class IcecastStream final : public platform::RenderedAudioSink {
public:
  /**
   * Called on the stream's thread with the one line that tells why the server refused (for the
   * client window) and the reason alone (for the room).
   */
  using RefusalHandler = std::function<void(const std::string& line, const std::string& reason)>;
  /** Called on the stream's thread when the stream is on the air again after a refusal. */
  using OnAirHandler = std::function<void()>;

  explicit IcecastStream(StreamConfig config, RefusalHandler onRefusal = {}, OnAirHandler onAir = {});
  ~IcecastStream() override;

  /** The audio thread's call: copies, never waits. */
  void Rendered(const float* frames, std::size_t count, int rate) noexcept override;

  /** From the user-interface thread: the title listeners see from now on. Never waits for the server. */
  void SetTitle(const QString& title);
  /** The same with the station's name, while nothing plays (it is the title from the start, too). */
  void SetStationTitle();

  /** Whether the stream is connected and sending now (for tests and the status). */
  bool Connected() const { return m_connected.load(std::memory_order_relaxed); }
  /** Frames the audio callback had to drop because the queue was full. */
  std::uint64_t Dropped() const { return m_queue.Dropped(); }

private:
  class Sender;

  void Run();
  void RunTitles();
  /** The sender's call: a connection was made (`up`) or is gone. */
  void SourceUp(bool up);

  const StreamConfig m_config; // its password is wiped once the connection holds it
  RefusalHandler m_onRefusal;
  OnAirHandler m_onAir;
  RenderedQueue m_queue;
  std::atomic<bool> m_connected{false};

  /** The login of the title requests, made before the sender wipes the password. */
  const Secret m_titleAuthorization;
  std::atomic<bool> m_stopping{false}; // the title request gives up at once once it holds

  std::mutex m_mutex; // guards the fields below; never taken by the audio thread
  std::condition_variable m_wake;
  std::condition_variable m_titleWake;
  bool m_stop = false;
  std::string m_title;
  std::uint64_t m_titleVersion = 0; // the sender reads both for a stream that carries its titles
  bool m_sourceUp = false;
  std::uint64_t m_sourceConnections = 0; // each new connection is given the title again

  // Last: they start once everything they read is there.
  std::thread m_thread;
  std::thread m_titleThread;
};

} // namespace stream

#include "platform/stream/IcecastStream.h"

#include "platform/pacing/Backoff.h"
#include "platform/stream/Mp3Encoder.h"
#include "platform/stream/Resampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

namespace stream {

namespace {

using Clock = std::chrono::steady_clock;

/** How often the thread wakes to move what came, encode and send it: 10 times a second. */
constexpr auto kTick = std::chrono::milliseconds(100);
/** Seconds without a frame from the player after which the stream makes its own silence. */
constexpr double kIdleGap = 0.2;
/** Seconds a new connection must carry the stream before it counts as made. */
constexpr double kSteadyAfter = 1.0;
constexpr double kFirstRetry = 1.0;
constexpr double kLastRetry = 60.0;
/** Seconds after which a title the server did not take is asked for again. */
constexpr double kTitleRetry = 1.0;
/** Seconds a connection may take to be made before it counts as failed. */
constexpr double kConnectTimeout = 15.0;
/** Bytes the server has not taken yet (some 16 s at 128 kbit/s) before it counts as gone. */
constexpr std::size_t kMaxBacklog = std::size_t{256} * 1024;
/** About six seconds of device buffers, whatever their size. */
constexpr std::size_t kQueueBlocks = 1024;

double Seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

/** Why a connection that was made broke: lost after it carried the stream, or dropped at once. */
std::string Lost(bool steady, const std::string& why)
{
  return (steady ? "connection lost (" : "the server dropped the connection at once (") + why + ")";
}

/**
 * A write to a socket that the server has closed raises SIGPIPE in the writing thread; libshout's
 * TLS writes do not ask the kernel to spare it. Blocked here, the write fails with EPIPE instead, and
 * the connection is made again.
 */
void BlockBrokenPipe()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Say(const std::string& line)
{
  std::fprintf(stderr, "tunzel: stream: %s\n", line.c_str());
  std::fflush(stderr);
}

} // namespace

IcecastStream::IcecastStream(StreamConfig config, RefusalHandler onRefusal)
    : m_config(std::move(config)), m_onRefusal(std::move(onRefusal)), m_queue(kQueueBlocks), m_thread([this] { Run(); })
{
}

IcecastStream::~IcecastStream()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void IcecastStream::Rendered(const float* frames, std::size_t count, int rate) noexcept
{
  m_queue.Push(frames, count, rate);
}

void IcecastStream::SetTitle(const QString& title)
{
  const std::string utf8 = title.toStdString();
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_title = utf8;
  ++m_titleVersion;
}

/**
 * The stream's thread at work: the connection and its state, the converter and the encoder, and
 * what has been said. Each Step is one wake-up: connect or go on connecting, move what the player
 * rendered, fill a pause with silence, set the title, encode and send.
 */
class IcecastStream::Sender {
public:
  explicit Sender(IcecastStream& stream)
      : m_stream(stream), m_where(SourceUrl(stream.m_config.target).toStdString()), m_connection(stream.m_config)
  {
    // libshout keeps a copy of the password for every connection it makes (and has no call that
    // zeroes it); ours, and that of whoever configured the stream, is no longer needed.
    stream.m_config.password.Wipe();
  }

  void Step(Clock::time_point now, const std::string& title, std::uint64_t titleVersion)
  {
    m_now = now;
    Connect();
    const bool any = Drain();
    if (m_state != State::Connected)
      return;
    if (any) {
      m_lastInput = m_now;
      m_silenceMade = 0;
    } else if (Seconds(m_lastInput, m_now) > kIdleGap) {
      AddSilence();
    }
    SendTitle(title, titleVersion);
    Send();
  }

private:
  using Status = IcecastConnection::Status;
  enum class State { Waiting, Connecting, Connected };

  /** Makes the connection when the wait is over, or carries the connecting on. */
  void Connect()
  {
    if (m_state == State::Waiting && m_now >= m_nextAttempt) {
      m_connectStarted = m_now;
      const Status status = m_connection.Open();
      if (status == Status::Connected)
        Connected();
      else if (status == Status::Connecting)
        m_state = State::Connecting;
      else
        Fail(status, m_connection.Error());
    } else if (m_state == State::Connecting) {
      const Status status = m_connection.Poll();
      if (status == Status::Connected)
        Connected();
      else if (status != Status::Connecting)
        Fail(status, m_connection.Error());
      else if (Seconds(m_connectStarted, m_now) > kConnectTimeout)
        Fail(Status::Failed, "no answer from the server");
    }
  }

  /**
   * Gives the server the title of what plays. A title the server did not take is asked for again a
   * second later, so that the listeners' players show it as soon as the server can; the trouble is
   * said once, until a title goes through.
   */
  void SendTitle(const std::string& title, std::uint64_t titleVersion)
  {
    if (titleVersion == m_sentTitle || title.empty() || m_now < m_nextTitle)
      return;
    if (m_connection.SetTitle(title)) {
      m_sentTitle = titleVersion;
      m_titleTroubled = false;
      return;
    }
    if (!m_titleTroubled)
      Say(m_where + ": " + m_connection.Error() + "; the title is asked for again each second");
    m_titleTroubled = true;
    m_nextTitle = m_now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kTitleRetry));
  }

  /** Empties the queue whatever the state, so that the callback always finds room; whether any came. */
  bool Drain()
  {
    m_pcm.clear();
    bool any = false;
    while (const RenderedQueue::Block* block = m_stream.m_queue.Front()) {
      any = true;
      if (m_state == State::Connected && !m_resampler.Convert(block->samples.data(), block->frames, block->rate, m_pcm))
        Say(std::string("SDL_NewAudioStream: ") + Resampler::LastError());
      m_stream.m_queue.PopFront();
    }
    return any;
  }

  /** Nothing comes from the player: silence, in real time from the last frame that came. */
  void AddSilence()
  {
    m_resampler.Flush(m_pcm);
    const std::int64_t due = std::llround(Seconds(m_lastInput, m_now) * kRate) - m_silenceMade;
    const std::int64_t frames = std::clamp<std::int64_t>(due, 0, kRate);
    m_pcm.resize(m_pcm.size() + static_cast<std::size_t>(frames) * RenderedQueue::kChannels, 0.0F);
    m_silenceMade += frames;
  }

  void Send()
  {
    m_mp3.clear();
    if (!m_encoder->Encode(m_pcm.data(), m_pcm.size() / RenderedQueue::kChannels, m_mp3)) {
      Fail(Status::Failed, "lame_encode_buffer_interleaved_ieee_float failed");
      return;
    }
    if (m_mp3.empty())
      return;
    if (const Status status = m_connection.Send(m_mp3.data(), m_mp3.size()); status != Status::Connected)
      Fail(status, Lost(m_steady, m_connection.Error()));
    else if (m_connection.Queued() > kMaxBacklog)
      Fail(Status::Failed, Lost(m_steady, "the server does not take the stream as fast as it plays"));
    else
      Holding();
  }

  void Connected()
  {
    std::string error;
    m_encoder = Mp3Encoder::Make(kRate, m_stream.m_config.kbps, error);
    if (!m_encoder) {
      Fail(Status::Failed, error);
      return;
    }
    m_state = State::Connected;
    m_connectedAt = m_now;
    m_steady = false;
    m_resampler.Flush(m_discarded);
    m_lastInput = m_now;
    m_silenceMade = 0;
    m_sentTitle = 0;
    m_nextTitle = m_now;
  }

  // A connection counts once it has carried the stream for a moment: a server that takes the
  // connection and drops it at once is a failed attempt, and the waits go on growing.
  void Holding()
  {
    if (m_steady || Seconds(m_connectedAt, m_now) < kSteadyAfter)
      return;
    m_steady = true;
    m_stream.m_connected.store(true, std::memory_order_relaxed);
    m_retry.Reset();
    if (m_troubled)
      Say(m_where + ": streaming again");
    else if (!m_everConnected)
      Say("streaming to " + m_where + "; listeners open " + ListenerUrl(m_stream.m_config.target).toStdString());
    m_troubled = false;
    m_everConnected = true;
    m_lastSaid.clear();
  }

  /** A refusal is said each time its reason changes; any other trouble once, until things go right. */
  void Fail(Status status, const std::string& why)
  {
    m_stream.m_connected.store(false, std::memory_order_relaxed);
    m_connection.Close();
    m_encoder.reset();
    const std::string line = m_where + ": " + why + "; trying again";
    if (status == Status::Refused) {
      if (line != m_lastSaid) {
        Say(line);
        if (m_stream.m_onRefusal)
          m_stream.m_onRefusal(line);
      }
    } else if (!m_troubled) {
      Say(line);
    }
    m_troubled = true;
    m_lastSaid = line;
    m_nextAttempt = m_now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_retry.Next()));
    m_state = State::Waiting;
  }

  IcecastStream& m_stream;
  const std::string m_where;
  IcecastConnection m_connection;
  std::optional<Mp3Encoder> m_encoder;
  Resampler m_resampler{kRate};
  std::vector<float> m_pcm;
  std::vector<float> m_discarded;
  std::vector<unsigned char> m_mp3;

  State m_state = State::Waiting;
  Clock::time_point m_now = Clock::now();
  Clock::time_point m_nextAttempt = m_now;
  Clock::time_point m_connectStarted = m_now;
  Clock::time_point m_connectedAt = m_now;
  Clock::time_point m_lastInput = m_now;
  pacing::Backoff m_retry{kFirstRetry, kLastRetry};
  bool m_steady = false;   // the connection has carried the stream for kSteadyAfter
  bool m_troubled = false; // a failure was said and nothing went right since
  bool m_everConnected = false;
  std::string m_lastSaid;
  std::uint64_t m_sentTitle = 0;
  Clock::time_point m_nextTitle = m_now;
  bool m_titleTroubled = false; // a title the server did not take was said, and none went through since
  std::int64_t m_silenceMade = 0;
};

void IcecastStream::Run()
{
  BlockBrokenPipe();
  Sender sender(*this);
  for (;;) {
    std::string title;
    std::uint64_t titleVersion = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_wake.wait_for(lock, kTick, [this] { return m_stop; }))
        break;
      title = m_title;
      titleVersion = m_titleVersion;
    }
    sender.Step(Clock::now(), title, titleVersion);
  }
  m_connected.store(false, std::memory_order_relaxed);
}

} // namespace stream

#include "platform/stream/IcecastStream.h"

#include "platform/pacing/Backoff.h"
#include "platform/stream/Resampler.h"
#include "platform/stream/StreamEncoder.h"
#include "platform/stream/TitleRequest.h"
#include "system/diagnostics/ReportOnce.h"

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
/** How long after a title the server did not take it is asked for again. */
constexpr auto kTitleRetry = std::chrono::seconds(1);
/** How long a server has to answer a TLS handshake before it counts as one that speaks none. */
constexpr auto kTlsProbeTimeout = std::chrono::milliseconds(2500);
/** How long the server has to answer a title request. */
constexpr auto kTitleTimeout = std::chrono::seconds(4);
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

void Say(const std::string& line) { platform::Tell("stream", line); }

} // namespace

IcecastStream::IcecastStream(StreamConfig config, RefusalHandler onRefusal, OnAirHandler onAir)
    : m_config(std::move(config)), m_onRefusal(std::move(onRefusal)), m_onAir(std::move(onAir)), m_queue(kQueueBlocks),
      m_titleAuthorization(TitleRequest::SourceAuthorization(m_config.password)), m_title(m_config.name),
      m_titleVersion(1), m_thread([this] { Run(); }), m_titleThread([this] { RunTitles(); })
{
}

IcecastStream::~IcecastStream()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_stopping.store(true, std::memory_order_relaxed);
  m_wake.notify_all();
  m_titleWake.notify_all();
  m_thread.join();
  m_titleThread.join();
}

void IcecastStream::Rendered(const float* frames, std::size_t count, int rate) noexcept
{
  m_queue.Push(frames, count, rate);
}

void IcecastStream::SetTitle(const QString& title)
{
  const std::string utf8 = title.toStdString();
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_title = utf8;
    ++m_titleVersion;
  }
  m_titleWake.notify_all();
}

void IcecastStream::SetStationTitle() { SetTitle(QString::fromStdString(m_config.name)); }

void IcecastStream::SourceUp(bool up)
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (up == m_sourceUp)
      return;
    m_sourceUp = up;
    if (up)
      ++m_sourceConnections;
  }
  m_titleWake.notify_all();
}

/**
 * The stream's thread at work: the connection and its state, the converter and the encoder, and
 * what has been said. Each Step is one wake-up: connect or go on connecting, move what the player
 * rendered, fill a pause with silence, encode and send.
 */
class IcecastStream::Sender {
public:
  explicit Sender(IcecastStream& stream)
      : m_stream(stream), m_where(SourceUrl(stream.m_config.target).toStdString()), m_connection(stream.m_config),
        m_rate(CodecRate(stream.m_config.codec)), m_resampler(m_rate)
  {
    // libshout keeps a copy of the password for every connection it makes (and has no call that
    // zeroes it); ours, and that of whoever configured the stream, is no longer needed.
    stream.m_config.password.Wipe();
  }

  void Step(Clock::time_point now)
  {
    m_now = now;
    Connect();
    const bool any = Drain();
    if (m_state != State::Connected)
      return;
    Retitle();
    if (any) {
      m_lastInput = m_now;
      m_silenceMade = 0;
    } else if (Seconds(m_lastInput, m_now) > kIdleGap) {
      AddSilence();
    }
    Send();
  }

private:
  using Status = IcecastConnection::Status;
  enum class State { Waiting, Connecting, Connected };

  /** Makes the connection when the wait is over, or carries the connecting on. */
  void Connect()
  {
    if (m_state == State::Waiting && m_now >= m_nextAttempt) {
      // A plain port that icecasts:// is pointed at says nothing to a TLS handshake until the
      // server's own timeout, many seconds later: found out at once by a handshake of its own.
      if (m_stream.m_config.target.tls) {
        std::string why;
        if (!ServerSpeaksTls(m_stream.m_config.target, kTlsProbeTimeout, m_stream.m_stopping, why)) {
          if (!m_stream.m_stopping.load(std::memory_order_relaxed))
            Fail(Status::Refused, why);
          return;
        }
        m_now = Clock::now();
      }
      m_connectStarted = m_now;
      const Status status = m_connection.Open();
      if (status == Status::Connected)
        Connected();
      else if (status == Status::Connecting)
        m_state = State::Connecting;
      else
        Fail(status, m_connection.Error(), m_connection.Reason());
    } else if (m_state == State::Connecting) {
      const Status status = m_connection.Poll();
      if (status == Status::Connected)
        Connected();
      else if (status != Status::Connecting)
        Fail(status, m_connection.Error(), m_connection.Reason());
      else if (Seconds(m_connectStarted, m_now) > kConnectTimeout)
        Fail(Status::Failed, "no answer from the server");
    }
  }

  /** Empties the queue whatever the state, so that the callback always finds room; whether any came. */
  bool Drain()
  {
    m_pcm.clear();
    bool any = false;
    while (const RenderedQueue::Block* block = m_stream.m_queue.Front()) {
      any = true;
      if (m_state == State::Connected && !m_resampler.Convert(block->samples.data(), block->frames, block->rate, m_pcm))
        platform::ReportOnce("stream", "resampling the stream", "a rate of " + std::to_string(block->rate) + " Hz",
                             "that sound is not sent");
      m_stream.m_queue.PopFront();
    }
    return any;
  }

  /** Nothing comes from the player: silence, in real time from the last frame that came. */
  void AddSilence()
  {
    m_resampler.Flush(m_pcm);
    const std::int64_t due = std::llround(Seconds(m_lastInput, m_now) * m_rate) - m_silenceMade;
    const std::int64_t frames = std::clamp<std::int64_t>(due, 0, m_rate);
    m_pcm.resize(m_pcm.size() + static_cast<std::size_t>(frames) * RenderedQueue::kChannels, 0.0F);
    m_silenceMade += frames;
  }

  /** A stream that carries its titles is given a new one as soon as the title changed. */
  void Retitle()
  {
    if (!m_encoder->TitlesInStream())
      return;
    std::string title;
    {
      const std::lock_guard<std::mutex> lock(m_stream.m_mutex);
      if (m_stream.m_titleVersion == m_titleVersion)
        return;
      title = m_stream.m_title;
      m_titleVersion = m_stream.m_titleVersion;
    }
    m_encoder->Retitle(title);
  }

  /** The title of now, and its version, for an encoder that is made. */
  std::string CurrentTitle()
  {
    const std::lock_guard<std::mutex> lock(m_stream.m_mutex);
    m_titleVersion = m_stream.m_titleVersion;
    return m_stream.m_title;
  }

  void Send()
  {
    m_bytes.clear();
    if (!m_encoder->Encode(m_pcm.data(), m_pcm.size() / RenderedQueue::kChannels, m_bytes)) {
      Fail(Status::Failed, m_encoder->Error());
      return;
    }
    if (m_bytes.empty())
      return;
    if (const Status status = m_connection.Send(m_bytes.data(), m_bytes.size()); status != Status::Connected)
      Fail(status, Lost(m_steady, m_connection.Error()));
    else if (m_connection.Queued() > kMaxBacklog)
      Fail(Status::Failed, Lost(m_steady, "the server does not take the stream as fast as it plays"));
    else
      Holding();
  }

  void Connected()
  {
    std::string error;
    m_encoder = MakeStreamEncoder(m_stream.m_config.codec, m_stream.m_config.kbps, CurrentTitle(), error);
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
  }

  // A connection counts once it has carried the stream for a moment: a server that takes the
  // connection and drops it at once is a failed attempt, and the waits go on growing.
  void Holding()
  {
    if (m_steady || Seconds(m_connectedAt, m_now) < kSteadyAfter)
      return;
    m_steady = true;
    m_stream.m_connected.store(true, std::memory_order_relaxed);
    // The title goes once the server has taken the stream for a moment: icecast2 2.4.4 is not
    // always ready for a title the instant it has said yes to the source.
    m_stream.SourceUp(true);
    m_retry.Reset();
    if (m_refused && m_stream.m_onAir)
      m_stream.m_onAir();
    m_refused = false;
    if (m_troubled)
      Say(m_where + ": streaming again");
    else if (!m_everConnected)
      Say("streaming to " + m_where + "; listeners open " + ListenerUrl(m_stream.m_config.target).toStdString());
    m_troubled = false;
    m_everConnected = true;
    m_lastSaid.clear();
  }

  /** A refusal is said each time its reason changes; any other trouble once, until things go right. */
  void Fail(Status status, const std::string& why, const std::string& reason = {})
  {
    m_stream.m_connected.store(false, std::memory_order_relaxed);
    m_stream.SourceUp(false);
    m_connection.Close();
    m_encoder.reset();
    const std::string line = m_where + ": " + why + "; trying again";
    if (status == Status::Refused) {
      m_refused = true;
      if (line != m_lastSaid) {
        Say(line);
        if (m_stream.m_onRefusal)
          m_stream.m_onRefusal(line, reason.empty() ? why : reason);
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
  const int m_rate; // the codec's
  std::unique_ptr<StreamEncoder> m_encoder;
  std::uint64_t m_titleVersion = 0; // of the title the encoder has
  Resampler m_resampler;
  std::vector<float> m_pcm;
  std::vector<float> m_discarded;
  std::vector<unsigned char> m_bytes;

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
  bool m_refused = false; // the server refused the stream, and it has not been on the air since
  std::string m_lastSaid;
  std::int64_t m_silenceMade = 0;
};

void IcecastStream::Run()
{
  BlockBrokenPipe();
  Sender sender(*this);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_wake.wait_for(lock, kTick, [this] { return m_stop; }))
        break;
    }
    sender.Step(Clock::now());
  }
  m_connected.store(false, std::memory_order_relaxed);
}

/**
 * The title's thread: gives the server each new title, and the title again on each new connection,
 * while the source is connected. A title the server did not take (no answer in time, a refusal) is
 * asked for again a second later; the trouble is said once, until a title goes through.
 */
void IcecastStream::RunTitles()
{
  if (m_config.codec == StreamCodec::Opus)
    return; // the stream carries its titles
  BlockBrokenPipe();
  const std::string where = SourceUrl(m_config.target).toStdString();
  TitleRequest request(m_config.target, m_titleAuthorization, m_config.caFile);
  std::uint64_t sentVersion = 0;
  std::uint64_t sentTo = 0;
  bool troubled = false;
  for (;;) {
    std::string title;
    std::uint64_t version = 0;
    std::uint64_t connection = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_titleWake.wait(lock, [&] {
        return m_stop ||
               (m_sourceUp && !m_title.empty() && (m_titleVersion != sentVersion || m_sourceConnections != sentTo));
      });
      if (m_stop)
        break;
      title = m_title;
      version = m_titleVersion;
      connection = m_sourceConnections;
    }
    if (request.Send(title, kTitleTimeout, m_stopping)) {
      sentVersion = version;
      sentTo = connection;
      troubled = false;
      continue;
    }
    if (m_stopping.load(std::memory_order_relaxed))
      break;
    if (!troubled)
      Say(where + ": " + request.Error() + "; the title is asked for again each second");
    troubled = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_titleWake.wait_for(lock, kTitleRetry, [this] { return m_stop; }))
      break;
  }
}

} // namespace stream

#include "platform/stream/IcecastStream.h"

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

/** How often the thread wakes to move what came, encode and send it: 25 times a second. */
constexpr auto kTick = std::chrono::milliseconds(40);
/** Seconds without a frame from the player after which the stream makes its own silence. */
constexpr double kIdleGap = 0.2;
/** Seconds a new connection must carry the stream before it counts as made. */
constexpr double kSteadyAfter = 1.0;
constexpr double kFirstRetry = 1.0;
constexpr double kLastRetry = 60.0;
/** Seconds a connection may take to be made before it counts as failed. */
constexpr double kConnectTimeout = 15.0;
/** Bytes the server has not taken yet (some 16 s at 128 kbit/s) before it counts as gone. */
constexpr std::size_t kMaxBacklog = 256 * 1024;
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

void IcecastStream::Say(const std::string& line)
{
  std::fprintf(stderr, "tunzel: stream: %s\n", line.c_str());
  std::fflush(stderr);
}

void IcecastStream::Run()
{
  BlockBrokenPipe();
  using Status = IcecastConnection::Status;
  const std::string where = SourceUrl(m_config.target).toStdString();
  IcecastConnection connection(m_config);
  // libshout keeps a copy of the password for every connection it makes (and has no call that
  // zeroes it); ours, and that of whoever configured the stream, is no longer needed.
  m_config.password.Wipe();
  std::optional<Mp3Encoder> encoder;
  Resampler resampler(kRate);
  std::vector<float> pcm;
  std::vector<float> discarded;
  std::vector<unsigned char> mp3;

  enum class State { Waiting, Connecting, Connected } state = State::Waiting;
  Clock::time_point now = Clock::now();
  Clock::time_point nextAttempt = now;
  Clock::time_point connectStarted = now;
  double retry = kFirstRetry;
  bool troubled = false; // a failure was said and nothing went right since
  bool everConnected = false;
  std::string lastSaid;
  std::uint64_t sentTitle = 0;
  Clock::time_point lastInput = now;
  std::int64_t silenceMade = 0;
  Clock::time_point connectedAt = now;
  bool steady = false; // the connection has carried the stream for kSteadyAfter

  const auto fail = [&](Status status, const std::string& why) {
    m_connected.store(false, std::memory_order_relaxed);
    connection.Close();
    encoder.reset();
    const std::string line = where + ": " + why + "; trying again";
    if (status == Status::Refused) {
      if (line != lastSaid) {
        Say(line);
        if (m_onRefusal)
          m_onRefusal(line);
      }
    } else if (!troubled) {
      Say(line);
    }
    troubled = true;
    lastSaid = line;
    nextAttempt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(retry));
    retry = std::min(retry * 2, kLastRetry);
    state = State::Waiting;
  };

  const auto connected = [&] {
    std::string error;
    encoder = Mp3Encoder::Make(kRate, m_config.kbps, error);
    if (!encoder) {
      fail(Status::Failed, error);
      return;
    }
    state = State::Connected;
    connectedAt = now;
    steady = false;
    resampler.Flush(discarded);
    lastInput = now;
    silenceMade = 0;
    sentTitle = 0;
  };

  // A connection counts once it has carried the stream for a moment: a server that takes the
  // connection and drops it at once is a failed attempt, and the waits go on growing.
  const auto holding = [&] {
    if (steady || Seconds(connectedAt, now) < kSteadyAfter)
      return;
    steady = true;
    m_connected.store(true, std::memory_order_relaxed);
    retry = kFirstRetry;
    if (troubled)
      Say(where + ": streaming again");
    else if (!everConnected)
      Say("streaming to " + where + "; listeners open " + ListenerUrl(m_config.target).toStdString());
    troubled = false;
    everConnected = true;
    lastSaid.clear();
  };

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
    now = Clock::now();

    if (state == State::Waiting && now >= nextAttempt) {
      connectStarted = now;
      const Status status = connection.Open();
      if (status == Status::Connected)
        connected();
      else if (status == Status::Connecting)
        state = State::Connecting;
      else
        fail(status, connection.Error());
    } else if (state == State::Connecting) {
      const Status status = connection.Poll();
      if (status == Status::Connected)
        connected();
      else if (status != Status::Connecting)
        fail(status, connection.Error());
      else if (Seconds(connectStarted, now) > kConnectTimeout)
        fail(Status::Failed, "no answer from the server");
    }

    // Whatever the state, the queue is emptied, so that the callback always finds room.
    pcm.clear();
    bool any = false;
    while (const RenderedQueue::Block* block = m_queue.Front()) {
      any = true;
      if (state == State::Connected && !resampler.Convert(block->samples.data(), block->frames, block->rate, pcm))
        Say(std::string("SDL_NewAudioStream: ") + resampler.LastError());
      m_queue.PopFront();
    }
    if (state != State::Connected)
      continue;

    if (any) {
      lastInput = now;
      silenceMade = 0;
    } else if (Seconds(lastInput, now) > kIdleGap) {
      // Nothing comes from the player: silence, in real time from the last frame that came.
      resampler.Flush(pcm);
      const std::int64_t due = std::llround(Seconds(lastInput, now) * kRate) - silenceMade;
      const std::int64_t frames = std::clamp<std::int64_t>(due, 0, kRate);
      pcm.resize(pcm.size() + static_cast<std::size_t>(frames) * RenderedQueue::kChannels, 0.0F);
      silenceMade += frames;
    }

    if (titleVersion != sentTitle && !title.empty()) {
      sentTitle = titleVersion;
      if (!connection.SetTitle(title))
        Say(where + ": " + connection.Error());
    }

    mp3.clear();
    if (!encoder->Encode(pcm.data(), pcm.size() / RenderedQueue::kChannels, mp3)) {
      fail(Status::Failed, "lame_encode_buffer_interleaved_ieee_float failed");
      continue;
    }
    if (mp3.empty())
      continue;
    if (const Status status = connection.Send(mp3.data(), mp3.size()); status != Status::Connected)
      fail(status, Lost(steady, connection.Error()));
    else if (connection.Queued() > kMaxBacklog)
      fail(Status::Failed, Lost(steady, "the server does not take the stream as fast as it plays"));
    else
      holding();
  }
  m_connected.store(false, std::memory_order_relaxed);
}

} // namespace stream

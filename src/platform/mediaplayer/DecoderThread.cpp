#include "platform/mediaplayer/DecoderThread.h"

#include <algorithm>

namespace platform {

namespace {

/** Reads in a row that yield nothing and no end before the file counts as ended, lest it hang. */
constexpr int kMaxEmptyReads = 4;
/**
 * How much decoded sound the ring holds ahead of the callback, and how little is left when it is
 * topped up again: the thread wakes twice a second while a song plays, and a decoder held up (a slow
 * disk, a busy machine) has half a second before anything is heard. The ring's 64 blocks hold more
 * than a second at any rate an MP3 can have; orders never wait for what it holds.
 */
constexpr double kFilledSeconds = 1.0;
constexpr double kRefillSeconds = 0.5;
/** How soon the thread looks again while the callback has yet to skip what a seek made stale. */
constexpr std::chrono::microseconds kStalePoll{5000};

} // namespace

DecoderThread::DecoderThread(Playback& playback) : m_playback(playback), m_thread([this] { Run(); }) {}

DecoderThread::~DecoderThread()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

void DecoderThread::Open(std::unique_ptr<Decoder> decoder, std::uint32_t generation, std::uint32_t open, long rate)
{
  Order order{Order::Kind::Open, generation, 0, std::move(decoder), open, rate};
  Give(std::move(order));
}

void DecoderThread::Seek(std::uint32_t generation, std::int64_t frame)
{
  Give(Order{Order::Kind::Seek, generation, frame, nullptr, 0, 0});
}

void DecoderThread::Close(std::uint32_t generation) { Give(Order{Order::Kind::Close, generation, 0, nullptr, 0, 0}); }

void DecoderThread::Wake()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
  }
  m_wake.notify_one();
}

void DecoderThread::Give(Order order)
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_orders.push_back(std::move(order));
    m_ordered.store(true, std::memory_order_relaxed);
  }
  m_wake.notify_one();
}

void DecoderThread::Run()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_quit) {
    while (!m_orders.empty()) {
      Order order = std::move(m_orders.front());
      m_orders.pop_front();
      m_ordered.store(!m_orders.empty(), std::memory_order_relaxed);
      lock.unlock();
      Follow(order); // may close a file and wait for the measurer: not under the lock
      lock.lock();
    }
    m_woken = false;
    lock.unlock();
    const std::optional<std::chrono::microseconds> sleep = Fill();
    lock.lock();
    const auto due = [this] { return m_quit || m_woken || !m_orders.empty(); };
    if (!sleep)
      m_wake.wait(lock, due);
    else if (sleep->count() > 0)
      m_wake.wait_for(lock, *sleep, due);
  }
  lock.unlock();
  StopMeasuring();
}

void DecoderThread::Follow(Order& order)
{
  m_generation = order.generation;
  m_generationStart = m_playback.ring.Pushed();
  m_atEnd = false;
  m_mustEnd = false;
  switch (order.kind) {
  case Order::Kind::Open: {
    StopMeasuring();
    m_decoder = std::move(order.decoder);
    m_position = 0;
    m_fromStart = true;
    m_open = order.open;
    m_rate = order.rate;
    // The exact length, while the song plays; the measurer is stopped before the decoder goes.
    m_stopMeasuring.store(false);
    m_measurer = std::thread([this, decoder = m_decoder.get(), open = m_open] {
      if (const std::optional<std::int64_t> length = decoder->MeasureLength(m_stopMeasuring))
        m_playback.measured.store(PackLength(open, *length), std::memory_order_release);
    });
    break;
  }
  case Order::Kind::Seek:
    if (!m_decoder)
      break;
    if (const std::optional<std::int64_t> reached = m_decoder->Seek(order.frame)) {
      m_position = *reached;
      m_fromStart = *reached == 0;
    } else {
      ReportSongFailure("seeking", m_decoder->LastError(), m_decoder->Path());
      m_mustEnd = true;
    }
    break;
  case Order::Kind::Close:
    StopMeasuring();
    m_decoder.reset();
    break;
  }
}

void DecoderThread::StopMeasuring()
{
  if (!m_measurer.joinable())
    return;
  m_stopMeasuring.store(true);
  m_measurer.join();
}

bool DecoderThread::EndWasRendered() const
{
  const std::uint64_t rendered = m_playback.rendered.load(std::memory_order_acquire);
  return SameGeneration(rendered, m_generation) && RenderedEnd(rendered);
}

void DecoderThread::Rewind()
{
  m_atEnd = false;
  if (const std::optional<std::int64_t> reached = m_decoder->Seek(0)) {
    m_position = *reached;
    m_fromStart = true;
    return;
  }
  ReportSongFailure("seeking", m_decoder->LastError(), m_decoder->Path());
  m_mustEnd = true;
}

std::optional<std::chrono::microseconds> DecoderThread::Fill()
{
  if (!m_decoder || EndWasRendered())
    return std::nullopt;
  FrameRing& ring = m_playback.ring;
  if (m_atEnd) {
    if (!m_playback.repeat.load(std::memory_order_acquire))
      return std::nullopt; // switching the repeat on wakes the thread
    Rewind();
  }
  const auto filled = static_cast<std::uint64_t>(kFilledSeconds * static_cast<double>(m_rate));
  const auto queued = [&] {
    return (ring.Pushed() - std::max(ring.Popped(), m_generationStart)) * FrameRing::kBlockFrames;
  };
  while (queued() < filled) {
    if (m_ordered.load(std::memory_order_relaxed))
      return std::chrono::microseconds{0};
    FrameRing::Block* block = ring.Back();
    if (block == nullptr)
      break;
    if (m_mustEnd) {
      *block = FrameRing::Block{m_generation, 0, m_position, true, {}};
      ring.PushBack();
      m_mustEnd = false;
      m_atEnd = true;
      return std::nullopt;
    }
    DecodeBlock(*block);
    const bool last = block->last;
    ring.PushBack();
    if (last) {
      if (!m_playback.repeat.load(std::memory_order_acquire)) {
        m_atEnd = true;
        return std::nullopt;
      }
      Rewind();
    }
  }
  if (ring.Popped() < m_generationStart)
    return kStalePoll;
  if (!m_playback.running.load(std::memory_order_acquire))
    return std::nullopt; // playing again wakes the thread
  const double spare = static_cast<double>(queued()) / static_cast<double>(m_rate) - kRefillSeconds;
  return std::chrono::microseconds{std::max<std::int64_t>(static_cast<std::int64_t>(spare * 1e6), kStalePoll.count())};
}

void DecoderThread::DecodeBlock(FrameRing::Block& block)
{
  block.generation = m_generation;
  block.start = m_position;
  block.last = false;
  std::size_t frames = 0;
  int emptyReads = 0;
  while (frames < FrameRing::kBlockFrames) {
    const Decoder::ReadResult read =
        m_decoder->Read(block.samples + frames * FrameRing::kChannels, FrameRing::kBlockFrames - frames);
    frames += read.frames;
    if (read.error != nullptr)
      ReportSongFailure("decoding", read.error, m_decoder->Path());
    if (read.end || (read.frames == 0 && ++emptyReads >= kMaxEmptyReads)) {
      block.last = true;
      break;
    }
  }
  block.frames = static_cast<std::uint32_t>(frames);
  m_position += static_cast<std::int64_t>(frames);
  if (block.last && m_fromStart)
    m_playback.measured.store(PackLength(m_open, m_position), std::memory_order_release);
}

} // namespace platform

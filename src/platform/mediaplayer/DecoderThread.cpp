#include "platform/mediaplayer/DecoderThread.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

/** Reads in a row that yield nothing and no end before the file counts as ended, lest it hang. */
constexpr int kMaxEmptyReads = 4;
/** What the player does when a song cannot be decoded or moved in any further. */
constexpr char kSongEnds[] = "the song ends there";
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

void DecoderThread::Next(std::unique_ptr<Decoder> decoder, std::uint32_t number, std::uint32_t open)
{
  Order order{Order::Kind::Next, 0, 0, std::move(decoder), open, 0, number};
  Give(std::move(order));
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

void DecoderThread::SetDecodedSound(DecodedSound* sound) { m_sound.store(sound, std::memory_order_release); }

void DecoderThread::Hand(std::uint32_t song, long rate, std::int64_t start, const float* samples, std::size_t frames,
                         bool last)
{
  if (!m_playback.leveling.load(std::memory_order_acquire))
    return;
  if (DecodedSound* sound = m_sound.load(std::memory_order_acquire)) {
    sound->Decoded(song, rate, start, samples, frames, last);
    m_handed = true;
  }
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
  if (order.kind == Order::Kind::Next) {
    // What plays goes on as it is; only its end changes.
    m_next = std::move(order.decoder);
    m_nextNumber = m_next ? order.follows : 0;
    m_nextOpen = order.open;
    // Named late (a short song, or a queue that changed in its last second): it still follows,
    // unless the end has been heard already.
    m_lateCross = m_next && m_atEnd && !m_playback.repeat.load(std::memory_order_acquire) && !EndWasRendered();
    return;
  }
  if (order.kind == Order::Kind::Seek && m_crossed != 0 &&
      m_playback.followed.load(std::memory_order_acquire) != m_crossed)
    Uncross();
  if (m_fading) {
    // A fade broken off: the next song waits at its start again.
    m_fading = false;
    if (m_next && !m_next->Seek(0))
      m_nextNumber = 0;
  }
  if (order.kind != Order::Kind::Seek) {
    m_next.reset();
    m_nextNumber = 0;
    m_previous.reset();
    m_crossed = 0;
  }
  m_generation = order.generation;
  m_generationStart = m_playback.ring.Pushed();
  m_atEnd = false;
  m_lateCross = false;
  m_mustEnd = false;
  switch (order.kind) {
  case Order::Kind::Open: {
    StopMeasuring();
    m_decoder = std::move(order.decoder);
    m_position = 0;
    m_fromStart = true;
    m_open = order.open;
    m_rate = order.rate;
    StartMeasuring();
    break;
  }
  case Order::Kind::Seek:
    if (!m_decoder)
      break;
    if (const std::optional<std::int64_t> reached = m_decoder->Seek(order.frame)) {
      m_position = *reached;
      m_fromStart = *reached == 0;
    } else {
      ReportSongFailure("seek", m_decoder->LastError(), m_decoder->Path(), kSongEnds);
      m_mustEnd = true;
    }
    break;
  case Order::Kind::Close:
    StopMeasuring();
    m_decoder.reset();
    break;
  case Order::Kind::Next:
    break;
  }
}

void DecoderThread::StartMeasuring()
{
  // The exact length, while the song plays; the measurer is stopped before the decoder goes.
  m_stopMeasuring.store(false);
  m_measurer = std::thread([this, decoder = m_decoder.get(), open = m_open] {
    if (const std::optional<std::int64_t> length = decoder->MeasureLength(m_stopMeasuring))
      m_playback.measured.store(PackLength(open, *length), std::memory_order_release);
  });
}

void DecoderThread::Cross()
{
  StopMeasuring();
  m_previous = std::move(m_decoder);
  m_previousOpen = m_open;
  m_decoder = std::move(m_next);
  m_open = m_nextOpen;
  m_crossed = m_nextNumber;
  m_nextNumber = 0;
  // After a fade the next song goes on from what was mixed in already.
  m_position = m_fading ? m_nextConsumed : 0;
  m_fading = false;
  m_fromStart = true;
  m_atEnd = false;
  StartMeasuring();
}

void DecoderThread::Uncross()
{
  StopMeasuring();
  // The next song goes back to waiting at its start; should it not rewind, it cannot follow.
  m_next = std::move(m_decoder);
  m_nextNumber = m_next && m_next->Seek(0) ? m_crossed : 0;
  m_nextOpen = m_open;
  m_decoder = std::move(m_previous);
  m_open = m_previousOpen;
  m_crossed = 0;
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
  ReportSongFailure("seek", m_decoder->LastError(), m_decoder->Path(), kSongEnds);
  m_mustEnd = true;
}

std::optional<std::chrono::microseconds> DecoderThread::Fill()
{
  m_handed = false;
  const std::optional<std::chrono::microseconds> sleep = FillRing();
  if (m_handed)
    if (DecodedSound* sound = m_sound.load(std::memory_order_acquire))
      sound->Filled();
  return sleep;
}

std::optional<std::chrono::microseconds> DecoderThread::FillRing()
{
  if (!m_decoder || EndWasRendered())
    return std::nullopt;
  FrameRing& ring = m_playback.ring;
  bool late = CrossLate();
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
    if (!PushNext(*block, late))
      return std::nullopt; // the song ended with it: the repeat, or a next song, wakes the thread
  }
  if (ring.Popped() < m_generationStart)
    return kStalePoll;
  if (!m_playback.running.load(std::memory_order_acquire))
    return std::nullopt; // playing again wakes the thread
  const double spare = static_cast<double>(queued()) / static_cast<double>(m_rate) - kRefillSeconds;
  return std::chrono::microseconds{std::max<std::int64_t>(static_cast<std::int64_t>(spare * 1e6), kStalePoll.count())};
}

std::optional<std::int64_t> DecoderThread::FadeBegins() const
{
  const std::uint32_t fadeMs = m_playback.fadeMs.load(std::memory_order_acquire);
  if (fadeMs == 0 || !m_next || m_nextNumber == 0 ||
      m_nextNumber != m_playback.follow.load(std::memory_order_acquire) ||
      m_playback.repeat.load(std::memory_order_acquire))
    return std::nullopt;
  // The exact length once measured, the estimate before; the fade takes at most half the song.
  const std::uint64_t measured = m_playback.measured.load(std::memory_order_acquire);
  const std::int64_t length = SameOpen(measured, m_open) ? MeasuredFrames(measured) : m_decoder->Length();
  const std::int64_t fade = std::min<std::int64_t>(static_cast<std::int64_t>(fadeMs) * m_rate / 1000, length / 2);
  if (length <= 0 || fade <= 0 || m_position < length - fade)
    return std::nullopt;
  return std::max<std::int64_t>(length - m_position, 1);
}

void DecoderThread::MixNext(FrameRing::Block& block)
{
  if (m_nextNumber != m_playback.follow.load(std::memory_order_acquire)) {
    m_fading = false; // taken back: the rest of this song plays alone, and the callback ends it
    return;
  }
  const std::size_t frames = block.frames;
  m_mix.assign(frames * FrameRing::kChannels, 0.0F);
  std::size_t got = 0;
  for (int empty = 0; got < frames && empty < kMaxEmptyReads;) {
    const Decoder::ReadResult read = m_next->Read(m_mix.data() + got * FrameRing::kChannels, frames - got);
    got += read.frames;
    if (read.end)
      break;
    empty = read.frames == 0 ? empty + 1 : 0;
  }
  Hand(m_nextOpen, m_next->Rate(), m_nextConsumed, m_mix.data(), got, false);
  // Each song keeps its own level: the callback applies this song's, so the next one's is put in here.
  float ratio = 1.0F;
  if (m_playback.leveling.load(std::memory_order_acquire)) {
    const std::optional<float> mine = LevelOf(m_playback.levels[m_open % Playback::kLevelSlots].load(), m_open);
    const std::optional<float> next = LevelOf(m_playback.levels[m_nextOpen % Playback::kLevelSlots].load(), m_nextOpen);
    ratio = next.value_or(1.0F) / std::max(mine.value_or(1.0F), 1e-6F);
  }
  // The equal-power curves, cos and sin of a quarter turn over the fade: worked out at the block's
  // first frame, then turned on by one step a frame (a rotation, no cos or sin a frame).
  constexpr double kQuarterTurn = 1.5707963267948966;
  const double step = kQuarterTurn / static_cast<double>(std::max<std::int64_t>(m_fadeFrames, 1));
  const auto begun = static_cast<double>(std::max<std::int64_t>(block.start - m_fadeStart, 0));
  double angle = std::min(begun * step, kQuarterTurn);
  double cosine = std::cos(angle);
  double sine = std::sin(angle);
  const double stepCosine = std::cos(step);
  const double stepSine = std::sin(step);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto out = angle < kQuarterTurn ? static_cast<float>(cosine) : 0.0F;
    const auto in = (angle < kQuarterTurn ? static_cast<float>(sine) : 1.0F) * ratio;
    for (std::size_t c = 0; c < FrameRing::kChannels; ++c) {
      float& sample = block.samples[i * FrameRing::kChannels + c];
      sample = sample * out + m_mix[i * FrameRing::kChannels + c] * in;
    }
    const double turned = cosine * stepCosine - sine * stepSine;
    sine = sine * stepCosine + cosine * stepSine;
    cosine = turned;
    angle += step;
  }
  m_nextConsumed += static_cast<std::int64_t>(got);
}

bool DecoderThread::CrossLate()
{
  if (!m_lateCross)
    return false;
  m_lateCross = false;
  if (!m_atEnd || m_nextNumber == 0 || m_nextNumber != m_playback.follow.load(std::memory_order_acquire))
    return false;
  Cross();
  return true;
}

bool DecoderThread::PushNext(FrameRing::Block& block, bool& late)
{
  FrameRing& ring = m_playback.ring;
  if (m_mustEnd) {
    block = FrameRing::Block{m_generation, 0, m_position, true, m_open, 0, {}};
    ring.PushBack();
    m_mustEnd = false;
    m_atEnd = true;
    return false;
  }
  if (!m_fading) {
    if (const std::optional<std::int64_t> fade = FadeBegins()) {
      m_fading = true;
      m_fadeStart = m_position;
      m_fadeFrames = *fade;
      m_nextConsumed = 0;
    }
  }
  DecodeBlock(block);
  Hand(m_open, m_rate, block.start, block.samples, block.frames, block.last);
  if (m_fading)
    MixNext(block);
  if (late) {
    // Told once the next song's first block is in the ring behind the end, never before.
    ring.PushBack();
    m_playback.lateFollow.store(PackLate(m_generation, m_crossed), std::memory_order_release);
    late = false;
    m_atEnd = block.last;
    return !block.last;
  }
  const bool last = block.last;
  const bool repeat = m_playback.repeat.load(std::memory_order_acquire);
  // The next song follows when it is still the one asked for; the callback looks again at the seam.
  const bool follows = last && !repeat && m_next && m_nextNumber != 0 &&
                       m_nextNumber == m_playback.follow.load(std::memory_order_acquire);
  if (follows)
    block.follows = m_nextNumber;
  ring.PushBack();
  if (follows) {
    Cross();
    return true;
  }
  if (last) {
    if (!repeat) {
      m_atEnd = true;
      return false;
    }
    Rewind();
  }
  return true;
}

void DecoderThread::DecodeBlock(FrameRing::Block& block)
{
  block.generation = m_generation;
  block.start = m_position;
  block.last = false;
  block.open = m_open;
  block.follows = 0;
  std::size_t frames = 0;
  int emptyReads = 0;
  while (frames < FrameRing::kBlockFrames) {
    const Decoder::ReadResult read =
        m_decoder->Read(block.samples + frames * FrameRing::kChannels, FrameRing::kBlockFrames - frames);
    frames += read.frames;
    if (read.error != nullptr)
      ReportSongFailure("decode", read.error, m_decoder->Path(), kSongEnds);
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

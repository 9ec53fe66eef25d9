#include "platform/mediaplayer/Loudness.h"

#include "platform/mediaplayer/Decoders.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/files/CaseInsensitivePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform {

namespace {

/** A hair below the ceiling, so that the peak stays under it after rounding. */
constexpr double kPeakMargin = 0.05;
/** Frames decoded at a time while measuring. */
constexpr std::size_t kChunk = 4096;
constexpr char kFormat[] = "tunzel loudness 1";

/** Loudness from a mean square of the K-weighted channels summed, and the absolute gate. */
constexpr double kLoudnessOffset = -0.691;
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
/** Pieces handed over and not yet measured, in seconds of sound: beyond them the meter lets go. */
constexpr double kMostWaiting = 30.0;
/** Songs whose frames the meter remembers it does not want. */
constexpr std::size_t kKnownSongs = 8;
/** Buffers of measured pieces kept for the next ones. */
constexpr std::size_t kSpareBuffers = 4;

double LufsOf(double meanSquare) { return kLoudnessOffset + 10.0 * std::log10(meanSquare); }

/** The largest magnitude of `count` samples, four at a time (the compiler keeps a scalar max scalar). */
float LargestMagnitude(const float* samples, std::size_t count)
{
  using Four = float __attribute__((vector_size(16)));
  Four high = {0.0F, 0.0F, 0.0F, 0.0F};
  Four low = high;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Four x;
    std::memcpy(&x, samples + i, sizeof x);
    high = x > high ? x : high;
    low = x < low ? x : low;
  }
  float largest = 0.0F;
  for (int lane = 0; lane < 4; ++lane)
    largest = std::max({largest, high[lane], -low[lane]});
  for (; i < count; ++i)
    largest = std::max(largest, std::abs(samples[i]));
  return largest;
}

/** A number of the cache's text, or nothing; "-inf" stands for silence. */
std::optional<double> ReadNumber(const QString& text)
{
  if (text == u"-inf")
    return -std::numeric_limits<double>::infinity();
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString WriteNumber(double value)
{
  return std::isinf(value) ? QStringLiteral("-inf") : QString::number(value, 'f', 3);
}

} // namespace

double LevelGainDb(const Loudness& loudness)
{
  if (!std::isfinite(loudness.lufs))
    return 0.0;
  double gain = kTargetLufs - loudness.lufs;
  if (std::isfinite(loudness.truePeakDb))
    gain = std::min(gain, kPeakCeilingDb - kPeakMargin - loudness.truePeakDb);
  return gain;
}

LoudnessMeasure::LoudnessMeasure(long rate)
{
  const double fs = static_cast<double>(std::max(rate, 1L));
  // The K-weighting's two stages, designed for this rate from their analogue prototypes (at 48 kHz
  // they give the coefficients BS.1770 lists): a high shelf of +4 dB above about 1.7 kHz, then a
  // high-pass at 38 Hz.
  constexpr double kPi = 3.14159265358979323846;
  {
    const double f0 = 1681.974450955533;
    const double gainDb = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / fs);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    m_shelf = Stage{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                    2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  {
    const double f0 = 38.13547087602444;
    const double q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    m_highPass = Stage{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  m_hopFrames = static_cast<std::size_t>((std::max(rate, 1L) + 5) / 10);

  // The interpolator: a Hann-windowed sinc, kTapsPerPhase taps for each of its phases.
  m_factor = rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
  const std::size_t length = kTapsPerPhase * m_factor + 1;
  const double centre = static_cast<double>(length - 1) / 2.0;
  m_taps.assign(kTapsPerPhase * m_factor, 0.0F);
  std::vector<double> sums(m_factor, 0.0);
  for (std::size_t j = 0; j + 1 < length; ++j) {
    const double m = (static_cast<double>(j) - centre) / static_cast<double>(m_factor);
    const double sinc = std::abs(m) < 1e-9 ? 1.0 : std::sin(kPi * m) / (kPi * m);
    const double window = 0.5 * (1.0 - std::cos(2.0 * kPi * static_cast<double>(j) / static_cast<double>(length - 1)));
    const std::size_t phase = j % m_factor;
    m_taps[phase * kTapsPerPhase + j / m_factor] = static_cast<float>(sinc * window);
    sums[phase] += std::abs(sinc * window);
  }
  // Rounded up a little, so that the bound stays a bound after the float arithmetic.
  m_largestGain = static_cast<float>(*std::max_element(sums.begin(), sums.end()) * 1.001);
  for (std::vector<float>& channel : m_channel)
    channel.assign(kTapsPerPhase - 1, 0.0F);
}

void LoudnessMeasure::Add(const float* samples, std::size_t frames)
{
  // Both stages in the transposed direct form II, in double (the high-pass's poles lie close to 1),
  // the two channels side by side in one vector. Each stage's first state goes on from itself, not
  // through the stage's output (p' = -a1 p + q + (b1 - a1 b0) x, q' = -a2 p + (b2 - a2 b0) x), which
  // shortens the chain of operations each frame waits for by a third. Each 100 ms runs in a loop of
  // its own with no call inside, so that the state stays in registers.
  using Two = double __attribute__((vector_size(16)));
  const auto both = [](double value) { return Two{value, value}; };
  const Stage& k = m_shelf;
  const Stage& h = m_highPass;
  const Two b0 = both(k.b0);
  const Two e = both(k.b1 - k.a1 * k.b0);
  const Two f = both(k.b2 - k.a2 * k.b0);
  const Two a1 = both(k.a1);
  const Two a2 = both(k.a2);
  const Two c0 = both(h.b0);
  const Two g = both(h.b1 - h.a1 * h.b0);
  const Two j = both(h.b2 - h.a2 * h.b0);
  const Two d1 = both(h.a1);
  const Two d2 = both(h.a2);
  Two p = {m_state[0][0], m_state[1][0]};
  Two q = {m_state[0][1], m_state[1][1]};
  Two r = {m_state[0][2], m_state[1][2]};
  Two t = {m_state[0][3], m_state[1][3]};
  std::size_t i = 0;
  while (i < frames) {
    const std::size_t run = std::min(frames - i, m_hopFrames - m_inHop);
    Two energy = {0.0, 0.0};
    for (std::size_t end = i + run; i < end; ++i) {
      const Two x = {samples[i * kChannels], samples[i * kChannels + 1]};
      const Two y = b0 * x + p;
      const Two p1 = (q + e * x) - a1 * p;
      q = f * x - a2 * p;
      p = p1;
      const Two z = c0 * y + r;
      const Two r1 = (t + g * y) - d1 * r;
      t = j * y - d2 * r;
      r = r1;
      energy += z * z;
    }
    m_hopEnergy += energy[0] + energy[1];
    m_inHop += run;
    if (m_inHop == m_hopFrames) {
      m_hops.push_back(m_hopEnergy / static_cast<double>(m_hopFrames));
      m_hopEnergy = 0.0;
      m_inHop = 0;
      const std::size_t n = m_hops.size();
      if (n >= 4)
        m_blocks.push_back((m_hops[n - 1] + m_hops[n - 2] + m_hops[n - 3] + m_hops[n - 4]) / 4.0);
    }
  }
  for (std::size_t c = 0; c < kChannels; ++c) {
    m_state[c][0] = p[c];
    m_state[c][1] = q[c];
    m_state[c][2] = r[c];
    m_state[c][3] = t[c];
  }
  m_frames += static_cast<std::int64_t>(frames);
  AddPeaks(samples, frames);
}

void LoudnessMeasure::AddPeaks(const float* samples, std::size_t frames)
{
  if (frames == 0)
    return;
  const std::size_t kept = kTapsPerPhase - 1;
  // The largest magnitude of these frames and of those kept before.
  float largest = LargestMagnitude(samples, frames * kChannels);
  for (const std::vector<float>& channel : m_channel)
    largest = std::max(largest, LargestMagnitude(channel.data(), channel.size()));
  // Every interpolated value here is a sum of these frames and those kept before, each times a tap
  // of one phase: it cannot exceed the largest of them times the phase's largest sum of taps.
  const double bound = static_cast<double>(largest) * static_cast<double>(m_largestGain);
  bool needed = m_factor > 1 && bound > m_peak;
  if (needed) {
    if (const std::optional<double> lufs = GatedLufs()) {
      // The peak limits the gain only above the ceiling less the gain the loudness asks for.
      const double limiting = std::pow(10.0, (kPeakCeilingDb - (kTargetLufs - *lufs)) / 20.0);
      needed = std::isfinite(*lufs) && bound > limiting * 0.9;
    }
  }
  if (!needed) {
    m_peak = std::max(m_peak, m_factor > 1 ? bound : static_cast<double>(largest));
    for (std::size_t c = 0; c < kChannels; ++c) {
      std::vector<float>& channel = m_channel[c];
      const std::size_t from = frames >= kept ? frames - kept : 0;
      if (frames < kept)
        channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(frames));
      else
        channel.clear();
      for (std::size_t i = from; i < frames; ++i)
        channel.push_back(samples[i * kChannels + c]);
    }
    return;
  }
  m_peak = std::max(m_peak, static_cast<double>(ExactPeak(samples, frames)) * 1.001);
}

float LoudnessMeasure::ExactPeak(const float* samples, std::size_t frames)
{
  const std::size_t kept = kTapsPerPhase - 1;
  m_out.resize(frames);
  float peak = 0.0F;
  for (std::size_t c = 0; c < kChannels; ++c) {
    std::vector<float>& channel = m_channel[c];
    channel.resize(kept + frames);
    for (std::size_t i = 0; i < frames; ++i)
      channel[kept + i] = samples[i * kChannels + c];
    const float* x = channel.data() + kept; // x[i - k] for k up to kept
    for (std::size_t phase = 0; phase < m_factor; ++phase) {
      const float* taps = m_taps.data() + phase * kTapsPerPhase;
      std::fill(m_out.begin(), m_out.end(), 0.0F);
      for (std::size_t k = 0; k < kTapsPerPhase; ++k) {
        const float tap = taps[k];
        const float* from = x - k;
        for (std::size_t i = 0; i < frames; ++i)
          m_out[i] += tap * from[i];
      }
      peak = std::max(peak, LargestMagnitude(m_out.data(), frames));
    }
    peak = std::max(peak, LargestMagnitude(x, frames)); // the samples themselves count too
    channel.erase(channel.begin(), channel.end() - static_cast<std::ptrdiff_t>(kept));
  }
  return peak;
}

std::optional<double> LoudnessMeasure::GatedLufs() const
{
  if (m_blocks.empty())
    return std::nullopt;
  const double absoluteGate = std::pow(10.0, (kAbsoluteGateLufs - kLoudnessOffset) / 10.0);
  double sum = 0.0;
  std::size_t count = 0;
  for (const double block : m_blocks) {
    if (block > absoluteGate) {
      sum += block;
      ++count;
    }
  }
  if (count == 0)
    return -std::numeric_limits<double>::infinity();
  const double relativeGate = sum / static_cast<double>(count) * std::pow(10.0, kRelativeGateLu / 10.0);
  const double gate = std::max(absoluteGate, relativeGate);
  sum = 0.0;
  count = 0;
  for (const double block : m_blocks) {
    if (block > gate) {
      sum += block;
      ++count;
    }
  }
  return count == 0 ? -std::numeric_limits<double>::infinity() : LufsOf(sum / static_cast<double>(count));
}

std::optional<Loudness> LoudnessMeasure::Result() const
{
  const std::optional<double> lufs = GatedLufs();
  if (!lufs)
    return std::nullopt;
  return Loudness{*lufs, m_peak > 0.0 ? 20.0 * std::log10(m_peak) : -std::numeric_limits<double>::infinity()};
}

std::optional<Loudness> MeasureLoudness(const QString& path, const std::function<bool()>& keepGoing)
{
  const std::unique_ptr<Decoder> decoder = OpenDecoder(ResolveCaseInsensitive(path));
  if (!decoder)
    return std::nullopt;
  LoudnessMeasure measure(decoder->Rate());
  std::vector<float> samples(kChunk * Decoder::kChannels);
  for (int empty = 0; empty < 4;) {
    if (!keepGoing())
      return std::nullopt;
    const Decoder::ReadResult read = decoder->Read(samples.data(), kChunk);
    measure.Add(samples.data(), read.frames);
    if (read.end)
      break;
    empty = read.frames == 0 ? empty + 1 : 0;
  }
  if (const std::optional<Loudness> loudness = measure.Result())
    return loudness;
  // Shorter than one block: as silent as it is short, it plays at its own level.
  return Loudness{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
}

LoudnessCache::LoudnessCache(QString file) : m_file(std::move(file)) { Load(); }

QString LoudnessCache::DefaultFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/tunzel/loudness.txt");
}

std::optional<Loudness> LoudnessCache::Find(const QString& path) const
{
  const auto it = m_entries.constFind(path);
  if (it == m_entries.constEnd())
    return std::nullopt;
  const QFileInfo info(path);
  if (!info.isFile() || info.size() != it->size || info.lastModified().toMSecsSinceEpoch() != it->modified)
    return std::nullopt; // the file changed since: measured again
  return it->loudness;
}

void LoudnessCache::Store(const QString& path, const Loudness& loudness)
{
  const QFileInfo info(path);
  if (!info.isFile())
    return;
  const Entry entry{info.size(), info.lastModified().toMSecsSinceEpoch(), loudness};
  m_entries.insert(path, entry);
  // A line added at the end, where the file is whole; written anew (the lines of songs measured
  // again left out) when it is not, or holds many more lines than songs.
  if (m_appendable && !path.contains(u'\n') && m_lines < 2 * m_entries.size() + 64) {
    QFile file(m_file);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(LineOf(path, entry)) > 0 && file.flush()) {
      ++m_lines;
      return;
    }
  }
  Save();
}

QByteArray LoudnessCache::LineOf(const QString& path, const Entry& entry)
{
  // size, modified, LUFS, dBTP, path: tab-separated; the path last, as it may hold anything but a newline.
  return QByteArray::number(entry.size) + '\t' + QByteArray::number(entry.modified) + '\t' +
         WriteNumber(entry.loudness.lufs).toUtf8() + '\t' + WriteNumber(entry.loudness.truePeakDb).toUtf8() + '\t' +
         path.toUtf8() + '\n';
}

void LoudnessCache::Load()
{
  QFile file(m_file);
  if (!file.open(QIODevice::ReadOnly))
    return;
  const QByteArray text = file.readAll();
  QList<QByteArray> lines = text.split('\n');
  if (lines.isEmpty() || lines.front() != kFormat)
    return; // another format, or damaged: measured afresh and written anew
  // Whole when it ends with a newline: lines can be added to it. A later line of a path wins.
  m_appendable = text.endsWith('\n');
  lines.removeFirst();
  for (const QByteArray& line : lines) {
    const QStringList fields = QString::fromUtf8(line).split(u'\t');
    if (fields.size() < 5)
      continue;
    bool sizeOk = false;
    bool modifiedOk = false;
    const qint64 size = fields[0].toLongLong(&sizeOk);
    const qint64 modified = fields[1].toLongLong(&modifiedOk);
    const std::optional<double> lufs = ReadNumber(fields[2]);
    const std::optional<double> peak = ReadNumber(fields[3]);
    const QString path = fields.mid(4).join(u'\t');
    if (!sizeOk || !modifiedOk || !lufs || !peak || path.isEmpty())
      continue;
    m_entries.insert(path, Entry{size, modified, Loudness{*lufs, *peak}});
    ++m_lines;
  }
}

void LoudnessCache::Save()
{
  m_appendable = false;
  if (!QDir().mkpath(QFileInfo(m_file).path())) {
    ReportOnce("player", "mkdir for the loudness cache " + m_file.toStdString(), {},
               "loudness is measured again next time");
    return;
  }
  // Written beside it and renamed over it, so that a reader never sees half a cache; not synced to
  // the disk, as a cache lost in a crash is only measured again.
  const QString written = m_file + QStringLiteral(".new");
  QFile file(written);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ReportOnce("player", "open " + written.toStdString(), file.errorString().toStdString(),
               "loudness is measured again next time");
    return;
  }
  QByteArray text = QByteArray(kFormat) + '\n';
  for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
    if (!it.key().contains(u'\n'))
      text += LineOf(it.key(), *it);
  const bool whole = file.write(text) == text.size() && file.flush();
  file.close();
  if (!whole || std::rename(QFile::encodeName(written).constData(), QFile::encodeName(m_file).constData()) != 0) {
    ReportOnce("player", "write " + m_file.toStdString(), std::strerror(errno), "loudness is measured again next time");
    QFile::remove(written);
    return;
  }
  m_appendable = true;
  m_lines = m_entries.size();
}

LoudnessMeter::LoudnessMeter(QString cacheFile, Done done)
    : m_done(std::move(done)), m_cacheFile(std::move(cacheFile)), m_thread([this] { Run(); })
{
}

LoudnessMeter::~LoudnessMeter()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_interrupt.store(true);
  }
  m_wake.notify_one();
  m_thread.join();
}

void LoudnessMeter::Measure(std::uint32_t song, const QString& path, bool playing)
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (playing) {
      m_jobs.push_front(Job{song, path, true});
      m_interrupt.store(true);
    } else {
      m_jobs.push_back(Job{song, path, false});
    }
  }
  m_wake.notify_one();
}

void LoudnessMeter::Decoded(std::uint32_t song, long rate, std::int64_t start, const float* samples, std::size_t frames,
                            bool last)
{
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_known.begin(), m_known.end(), song) != m_known.end())
    return;
  // A meter that fell far behind (a busy machine, at its priority) lets frames go: the song is then
  // measured from the rest and not kept in the cache.
  if (static_cast<double>(m_piecesFrames) > kMostWaiting * static_cast<double>(std::max(rate, 1L)))
    return;
  const std::size_t count = frames * Decoder::kChannels;
  if (!m_pieces.empty()) {
    Piece& back = m_pieces.back();
    if (back.song == song && back.rate == rate && !back.last &&
        back.start + static_cast<std::int64_t>(back.samples.size() / Decoder::kChannels) == start) {
      back.samples.insert(back.samples.end(), samples, samples + count);
      back.last = last;
      m_piecesFrames += frames;
      return;
    }
  }
  std::vector<float> buffer;
  if (!m_spare.empty()) {
    buffer = std::move(m_spare.back()); // what a piece measured before held: no allocation each fill
    m_spare.pop_back();
  }
  buffer.assign(samples, samples + count);
  m_pieces.push_back(Piece{song, rate, start, last, std::move(buffer)});
  m_piecesFrames += frames;
}

void LoudnessMeter::Filled()
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pieces.empty())
      return;
    m_handed.store(true);
  }
  m_wake.notify_one();
}

void LoudnessMeter::Known(std::uint32_t song)
{
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_known.begin(), m_known.end(), song) != m_known.end())
    return;
  m_known.push_back(song);
  while (m_known.size() > kKnownSongs)
    m_known.pop_front();
}

void LoudnessMeter::Take(std::deque<Piece>& pieces, LoudnessCache& cache)
{
  std::vector<std::uint32_t> touched;
  for (Piece& piece : pieces) {
    const auto frames = static_cast<std::int64_t>(piece.samples.size() / Decoder::kChannels);
    Live& live = m_live[piece.song];
    if (live.known || live.ended)
      continue; // cached, measured ahead, or played again by a repeat: measured already
    if (!live.measure) {
      live.measure.emplace(piece.rate);
      live.whole = piece.start == 0;
    } else if (piece.start != live.next) {
      live.whole = false; // a seek, or frames let go
    }
    live.measure->Add(piece.samples.data(), static_cast<std::size_t>(frames));
    live.next = piece.start + frames;
    live.ended = piece.last;
    if (std::find(touched.begin(), touched.end(), piece.song) == touched.end())
      touched.push_back(piece.song);
  }
  // What each song measures so far: its gain follows that.
  for (const std::uint32_t song : touched) {
    Live& live = m_live[song];
    if (live.ended && live.whole && !live.path.isEmpty()) {
      Keep(song, live, cache);
    } else if (const std::optional<Loudness> loudness = live.measure->Result()) {
      m_done(song, live.path, loudness);
    }
  }
  while (m_live.size() > kKnownSongs)
    m_live.erase(m_live.begin());
}

void LoudnessMeter::Keep(std::uint32_t song, Live& live, LoudnessCache& cache)
{
  if (live.path.isEmpty() || !live.measure)
    return;
  std::optional<Loudness> loudness = live.measure->Result();
  if (!loudness) // shorter than one block
    loudness = Loudness{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  cache.Store(live.path, *loudness);
  live.known = true;
  m_done(song, live.path, loudness);
  Known(song);
}

bool LoudnessMeter::RunJob(const Job& job, LoudnessCache& cache, const std::function<void()>& takeHanded)
{
  std::optional<Loudness> loudness = cache.Find(job.path);
  bool interrupted = false;
  if (loudness) {
    m_live[job.song].known = true;
    Known(job.song);
    m_done(job.song, job.path, loudness);
  } else if (job.playing) {
    // Measured from its frames as the decoder hands them over; kept once measured whole.
    Live& live = m_live[job.song];
    live.path = job.path;
    if (live.ended && live.whole)
      Keep(job.song, live, cache);
  } else {
    loudness = MeasureLoudness(job.path, [&] {
      takeHanded();
      return !m_interrupt.load(std::memory_order_relaxed);
    });
    interrupted = !loudness && m_interrupt.load();
    if (loudness) {
      cache.Store(job.path, *loudness);
      m_live[job.song].known = true;
      Known(job.song);
    }
    if (!interrupted)
      m_done(job.song, job.path, loudness);
  }
  return interrupted;
}

void LoudnessMeter::Run()
{
  // The lowest priority: the decoder and the audio callback always go first.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19) != 0)
    ReportOnce("player", "setpriority for the loudness meter", std::strerror(errno),
               "it measures at the usual priority");
  LoudnessCache cache(m_cacheFile);
  std::deque<Piece> pieces;
  // Between the pieces of a song measured ahead: the playing song's frames first.
  const auto giveBack = [&] {
    for (Piece& piece : pieces)
      if (m_spare.size() < kSpareBuffers)
        m_spare.push_back(std::move(piece.samples));
    pieces.clear();
  };
  const auto takeHanded = [&] {
    if (!m_handed.load(std::memory_order_relaxed))
      return;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      pieces.swap(m_pieces);
      m_piecesFrames = 0;
      m_handed.store(false);
    }
    Take(pieces, cache);
    const std::lock_guard<std::mutex> lock(m_mutex);
    giveBack();
  };
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty() || !m_pieces.empty(); });
    if (m_quit)
      return;
    if (!m_pieces.empty()) {
      pieces.swap(m_pieces);
      m_piecesFrames = 0;
      m_handed.store(false);
      lock.unlock();
      Take(pieces, cache);
      lock.lock();
      giveBack();
      continue;
    }
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_interrupt.store(false);
    lock.unlock();
    const bool interrupted = RunJob(job, cache, takeHanded);
    lock.lock();
    if (interrupted && !m_quit)
      m_jobs.insert(m_jobs.begin() + std::ptrdiff_t(std::min<std::size_t>(1, m_jobs.size())), std::move(job));
  }
}

} // namespace platform

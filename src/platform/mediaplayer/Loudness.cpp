#include "platform/mediaplayer/Loudness.h"

#include "platform/mediaplayer/Decoders.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/files/CaseInsensitivePath.h"

#include <ebur128.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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

struct Ebur128Deleter {
  void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
};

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

std::optional<Loudness> MeasureLoudness(const QString& path, const std::atomic<bool>& cancel)
{
  const std::unique_ptr<Decoder> decoder = OpenDecoder(ResolveCaseInsensitive(path));
  if (!decoder)
    return std::nullopt;
  const std::unique_ptr<ebur128_state, Ebur128Deleter> state(ebur128_init(
      Decoder::kChannels, static_cast<unsigned long>(decoder->Rate()), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (!state) {
    ReportOnce("player", "ebur128_init for " + path.toStdString(), "out of memory, or a rate it cannot take",
               "the song plays at its own level");
    return std::nullopt;
  }
  std::vector<float> samples(kChunk * Decoder::kChannels);
  for (int empty = 0; empty < 4;) {
    if (cancel.load(std::memory_order_relaxed))
      return std::nullopt;
    const Decoder::ReadResult read = decoder->Read(samples.data(), kChunk);
    if (read.frames > 0 && ebur128_add_frames_float(state.get(), samples.data(), read.frames) != EBUR128_SUCCESS) {
      ReportOnce("player", "ebur128_add_frames_float for " + path.toStdString(), "out of memory",
                 "the song plays at its own level");
      return std::nullopt;
    }
    if (read.end)
      break;
    empty = read.frames == 0 ? empty + 1 : 0;
  }
  Loudness loudness;
  if (ebur128_loudness_global(state.get(), &loudness.lufs) != EBUR128_SUCCESS)
    return std::nullopt;
  double peak = 0.0;
  for (unsigned channel = 0; channel < Decoder::kChannels; ++channel) {
    double channelPeak = 0.0;
    if (ebur128_true_peak(state.get(), channel, &channelPeak) == EBUR128_SUCCESS)
      peak = std::max(peak, channelPeak);
  }
  loudness.truePeakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  return loudness;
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
  m_entries.insert(path, Entry{info.size(), info.lastModified().toMSecsSinceEpoch(), loudness});
  Save();
}

void LoudnessCache::Load()
{
  QFile file(m_file);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  if (in.readLine() != QLatin1String(kFormat))
    return; // another format, or damaged: measured afresh and written anew
  // size, modified, LUFS, dBTP, path: tab-separated; the path last, as it may hold anything but a newline.
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QStringList fields = line.split(u'\t');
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
  }
}

void LoudnessCache::Save() const
{
  if (!QDir().mkpath(QFileInfo(m_file).path())) {
    ReportOnce("player", "mkdir for the loudness cache " + m_file.toStdString(), {},
               "loudness is measured again next time");
    return;
  }
  QSaveFile file(m_file);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    ReportOnce("player", "open " + m_file.toStdString(), file.errorString().toStdString(),
               "loudness is measured again next time");
    return;
  }
  QTextStream out(&file);
  out.setEncoding(QStringConverter::Utf8);
  out << kFormat << '\n';
  for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
    if (it.key().contains(u'\n'))
      continue;
    out << it->size << '\t' << it->modified << '\t' << WriteNumber(it->loudness.lufs) << '\t'
        << WriteNumber(it->loudness.truePeakDb) << '\t' << it.key() << '\n';
  }
  out.flush();
  if (!file.commit())
    ReportOnce("player", "write " + m_file.toStdString(), file.errorString().toStdString(),
               "loudness is measured again next time");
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

void LoudnessMeter::Measure(std::uint32_t song, const QString& path, bool urgent)
{
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (urgent) {
      m_jobs.push_front(Job{song, path, true});
      m_interrupt.store(true);
    } else {
      m_jobs.push_back(Job{song, path, false});
    }
  }
  m_wake.notify_one();
}

void LoudnessMeter::Run()
{
  // The lowest priority: the decoder and the audio callback always go first.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19) != 0)
    ReportOnce("player", "setpriority for the loudness meter", std::strerror(errno),
               "it measures at the usual priority");
  LoudnessCache cache(m_cacheFile);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
    if (m_quit)
      return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_interrupt.store(false);
    lock.unlock();
    std::optional<Loudness> loudness = cache.Find(job.path);
    bool interrupted = false;
    if (!loudness) {
      loudness = MeasureLoudness(job.path, m_interrupt);
      interrupted = !loudness && m_interrupt.load();
      if (loudness)
        cache.Store(job.path, *loudness);
    }
    if (!interrupted)
      m_done(job.song, job.path, loudness);
    lock.lock();
    if (interrupted && !m_quit)
      m_jobs.insert(m_jobs.begin() + std::ptrdiff_t(std::min<std::size_t>(1, m_jobs.size())), std::move(job));
  }
}

} // namespace platform

#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

/** A song's integrated loudness (EBU R128) and its true peak, as measured over the whole file. */
struct Loudness {
  double lufs = 0.0;       ///< -inf for a silent file
  double truePeakDb = 0.0; ///< dBTP; -inf for a silent file
};

/** The loudness the leveling brings every song to, and the true peak it keeps below. */
constexpr double kTargetLufs = -18.0;
constexpr double kPeakCeilingDb = -1.0;

/**
 * The gain in dB that brings `loudness` to kTargetLufs, lowered where needed so that the true peak
 * stays below kPeakCeilingDb; 0 for a silent file.
 */
double LevelGainDb(const Loudness& loudness);

/**
 * Measures the integrated loudness and the true peak of a whole MP3 file with libebur128, decoding
 * it on the calling thread. Nothing when the file cannot be read, or `cancel` was set meanwhile.
 */
std::optional<Loudness> MeasureLoudness(const QString& path, const std::atomic<bool>& cancel);

/**
 * What was measured, kept in a file so that a song is measured once: one line a song, keyed by its
 * path, size and modification time. A line that cannot be read is left out (and gone at the next
 * write); a file that cannot be read or written leaves the cache empty or unsaved, never fails.
 */
class LoudnessCache {
public:
  /** `file`: where the cache is kept; its folder is made on the first write. */
  explicit LoudnessCache(QString file);

  std::optional<Loudness> Find(const QString& path) const;
  /** Keeps `loudness` for the file at `path` as it is now on disk, and writes the cache. */
  void Store(const QString& path, const Loudness& loudness);

  /** The cache file under the user's cache folder ($XDG_CACHE_HOME/tunzel, or ~/.cache/tunzel). */
  static QString DefaultFile();

private:
  struct Entry {
    qint64 size = 0;
    qint64 modified = 0;
    Loudness loudness;
  };
  void Load();
  void Save() const;

  QString m_file;
  QHash<QString, Entry> m_entries;
};

/**
 * A thread that measures songs one after another, at the lowest priority, so that playing never
 * waits for it; what the cache holds is answered at once. An urgent song (the one that plays) goes
 * before the others and interrupts a measurement of another one, which is taken up again later.
 * `done` is called on the meter's thread with each result.
 */
class LoudnessMeter {
public:
  using Done = std::function<void(std::uint32_t song, const QString& path, const std::optional<Loudness>& loudness)>;

  LoudnessMeter(QString cacheFile, Done done);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  /** Measures the file at `path`, numbered `song` for `done`. */
  void Measure(std::uint32_t song, const QString& path, bool urgent);

private:
  struct Job {
    std::uint32_t song = 0;
    QString path;
    bool urgent = false;
  };
  void Run();

  Done m_done;
  QString m_cacheFile;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  bool m_quit = false;
  std::atomic<bool> m_interrupt{false}; ///< the job that runs gives way to an urgent one, or to the end

  std::thread m_thread; // last: it starts once everything above exists
};

} // namespace platform

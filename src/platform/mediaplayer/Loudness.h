#pragma once

#include "platform/mediaplayer/DecodedSound.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
 * The integrated loudness of ITU-R BS.1770 (K-weighting, 400 ms blocks every 100 ms, the absolute gate
 * at -70 LUFS and the relative one 10 LU below) of interleaved stereo frames given one piece after
 * another, and a true peak for the gain. The true peak is that of a 4× (at 96 kHz and above 2×)
 * oversampling interpolator, worked out only for the pieces where it can limit the gain at the
 * loudness measured so far; elsewhere an upper bound of it stands in (the piece's sample peak times
 * the interpolator's largest gain), so what Result says is never below the true peak and the gain
 * made from it keeps the true peak below kPeakCeilingDb. Cheap enough to run on every frame played.
 */
class LoudnessMeasure {
public:
  explicit LoudnessMeasure(long rate);

  void Add(const float* samples, std::size_t frames);
  /** What the frames given so far measure; nothing before the first whole 400 ms block. */
  std::optional<Loudness> Result() const;
  std::int64_t Frames() const { return m_frames; }

private:
  struct Stage {
    double b0, b1, b2, a1, a2;
  };
  static constexpr std::size_t kChannels = 2;
  static constexpr std::size_t kTapsPerPhase = 12;

  void AddPeaks(const float* samples, std::size_t frames);
  /** The largest magnitude of the interpolated frames and of the frames themselves. */
  float ExactPeak(const float* samples, std::size_t frames);
  /** The gated loudness of the blocks so far, in LUFS; nothing before the first block. */
  std::optional<double> GatedLufs() const;

  Stage m_shelf{};
  Stage m_highPass{};
  double m_state[kChannels][4] = {};
  std::size_t m_hopFrames = 0;
  std::size_t m_inHop = 0;
  double m_hopEnergy = 0.0;
  std::vector<double> m_hops;   ///< mean square of each 100 ms, the channels summed
  std::vector<double> m_blocks; ///< mean square of each 400 ms block
  std::int64_t m_frames = 0;

  std::size_t m_factor = 1;
  std::vector<float> m_taps; ///< phase by phase, kTapsPerPhase each
  float m_largestGain = 1.0F;
  std::vector<float> m_channel[kChannels]; ///< the last kTapsPerPhase - 1 frames, then the piece
  std::vector<float> m_out;
  double m_peak = 0.0; ///< linear: the true peak, or the bound where it was not worked out
};

/**
 * Measures the integrated loudness and the true peak of a whole MP3 file, decoding it on the calling
 * thread. `keepGoing` is asked between pieces; nothing when it said no, or the file cannot be read.
 */
std::optional<Loudness> MeasureLoudness(const QString& path, const std::function<bool()>& keepGoing);

/**
 * What was measured, kept in a file so that a song is measured once: one line a song, keyed by its
 * path, size and modification time, each new one added at the end (the last line of a path counts).
 * A line that cannot be read is left out (and gone when the file is written anew); a file that
 * cannot be read or written leaves the cache empty or unsaved, never fails.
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
  /** Writes the whole cache anew. */
  void Save();
  static QByteArray LineOf(const QString& path, const Entry& entry);

  QString m_file;
  QHash<QString, Entry> m_entries;
  bool m_appendable = false; ///< the file is whole (it ends with a newline): a line can be added
  qsizetype m_lines = 0;     ///< the lines of songs it holds, songs measured again counted again
};

/**
 * A thread that measures songs at the lowest priority, so that playing never waits for it; what the
 * cache holds is answered at once. The song that plays is measured from the frames the decoder
 * decodes for it (Decoded), with no second decoding: `done` gets the loudness measured so far after
 * each fill of the ring, the first within the first second of the song, and the song goes into the
 * cache once it was measured from its start to its end. Songs asked for ahead (the queued ones) are
 * decoded and measured whole on the thread, giving way to the playing song's frames as they come and
 * to an urgent song; an interrupted one is taken up again later. `done` is called on the meter's
 * thread.
 */
class LoudnessMeter final : public DecodedSound {
public:
  using Done = std::function<void(std::uint32_t song, const QString& path, const std::optional<Loudness>& loudness)>;

  LoudnessMeter(QString cacheFile, Done done);
  ~LoudnessMeter() override;
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  /**
   * Measures the file at `path`, numbered `song` for `done`. `playing`: the song that plays, measured
   * from what the decoder decodes unless the cache knows it; else decoded here, ahead.
   */
  void Measure(std::uint32_t song, const QString& path, bool playing);

  void Decoded(std::uint32_t song, long rate, std::int64_t start, const float* samples, std::size_t frames,
               bool last) override;
  void Filled() override;

private:
  struct Job {
    std::uint32_t song = 0;
    QString path;
    bool playing = false;
  };
  /** Frames of one song, in a row, as the decoder handed them over. */
  struct Piece {
    std::uint32_t song = 0;
    long rate = 0;
    std::int64_t start = 0;
    bool last = false;
    std::vector<float> samples;
  };
  /** A playing song measured from its frames. */
  struct Live {
    QString path;                           ///< empty until its job came
    std::optional<LoudnessMeasure> measure; ///< from the first frames on
    std::int64_t next = 0;                  ///< the frame that continues what was measured
    bool whole = true;                      ///< measured from its start with nothing left out
    bool ended = false;                     ///< measured to its end
    bool known = false;                     ///< cached or measured whole: its frames are not wanted
  };
  void Run();
  /** Answers `job` from the cache, or measures it; whether an urgent job or the end broke in. */
  bool RunJob(const Job& job, LoudnessCache& cache, const std::function<void()>& takeHanded);
  /** Measures what the decoder handed over; called on the meter's thread without the lock. */
  void Take(std::deque<Piece>& pieces, LoudnessCache& cache);
  /** Keeps a song's whole measure in the cache once its path and its end are known. */
  void Keep(std::uint32_t song, Live& live, LoudnessCache& cache);
  /** The song is known (cached or measured whole): its frames are not wanted any more. */
  void Known(std::uint32_t song);

  Done m_done;
  QString m_cacheFile;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  std::deque<Piece> m_pieces;              ///< handed over, not yet measured
  std::size_t m_piecesFrames = 0;          ///< the frames they hold
  std::deque<std::uint32_t> m_known;       ///< the last songs whose frames are not wanted
  std::vector<std::vector<float>> m_spare; ///< buffers of pieces measured, for the next ones
  bool m_quit = false;
  std::atomic<bool> m_interrupt{false}; ///< the job that runs gives way to an urgent one, or to the end
  std::atomic<bool> m_handed{false};    ///< pieces wait: a song measured ahead pauses for them

  // The meter thread's own.
  std::map<std::uint32_t, Live> m_live;

  std::thread m_thread; // last: it starts once everything above exists
};

} // namespace platform

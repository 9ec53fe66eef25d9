#pragma once

#include "interfaces/EventLoop.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

/**
 * The names of the songs of `directory` (files whose names end in one of `extensions`, in any case,
 * hidden ones included, never a directory), in the order of NameOrderKey; names equal but for case
 * in the order of their bytes. Each name keeps its bytes on disk (platform::FileNameFromNative), and
 * is decoded from them once. A directory that cannot be read lists nothing. Safe on any thread: it
 * touches nothing but its arguments. Gives up early, listing nothing, once `stop` is requested.
 * The names share one block of memory per few thousand of them, each a QString of its own to the
 * reader (a copy of one keeps its text, whatever becomes of the list).
 */
QStringList ReadSongNames(const QString& directory, const QStringList& extensions, const std::stop_token& stop = {});

/**
 * Where File1's background reads run. Start runs `read` away from the loop (or later on it) and then
 * `handOver` on the loop's thread with what it returned. Only the read last started counts: one
 * started before and not handed over yet is asked to stop, and its handOver never comes. Destroying
 * the runner stops its reads and returns once none runs any more; no handOver comes after.
 */
class ListingReads {
public:
  using Read = std::function<QStringList(std::stop_token)>;
  using HandOver = std::function<void(QStringList)>;
  virtual ~ListingReads() = default;
  virtual void Start(Read read, HandOver handOver) = 0;
  /**
   * Hands over now, on the loop's thread, the read last started if it has ended and was not handed
   * over yet; whether it did. For a wait nested in another task, where the posted hand-over may
   * have to wait for that task's end.
   */
  virtual bool Finish() = 0;
};

/**
 * Reads on the loop's thread, at once, and hands over as a task posted on the loop: the order of
 * events is that of a read on a thread that finishes at once. The form's own, for the tests on the
 * virtual clock and the benchmarks; the program gives File1 ThreadedReads instead.
 */
class PostedReads final : public ListingReads {
public:
  explicit PostedReads(platform::EventLoop& loop) : m_loop(loop) {}
  void Start(Read read, HandOver handOver) override;
  bool Finish() override;

private:
  platform::EventLoop& m_loop;
  std::optional<std::pair<HandOver, QStringList>> m_pending;
  platform::Posted m_task;
};

/**
 * Reads on a thread of each read's own, and hands over through a task posted on the loop. The
 * program's runner; its loop must take posts from any thread.
 */
class ThreadedReads final : public ListingReads {
public:
  explicit ThreadedReads(platform::EventLoop& loop) : m_posts(loop) {}
  ~ThreadedReads() override;
  ThreadedReads(const ThreadedReads&) = delete;
  ThreadedReads& operator=(const ThreadedReads&) = delete;
  void Start(Read read, HandOver handOver) override;
  bool Finish() override;

private:
  struct Job;
  platform::Posts m_posts;
  std::vector<std::shared_ptr<Job>> m_jobs; // the current one last; the others asked to stop
};

/**
 * File1: the songs of one directory, the files that the player plays, as ReadSongNames lists them.
 * The entries follow the disk only when Path is set, Refresh is called or a read of Load or Reload
 * is handed over. Each name keeps its bytes on disk (platform::FileNameFromNative), so that a name
 * that is no UTF-8 opens the file listed; platform::ShownFileName shows it.
 */
class FileList {
public:
  /**
   * Lists the files whose names end in one of `extensions`: lower-case ASCII, each with its dot
   * (".mp3"), as the player gives them to app/.
   */
  explicit FileList(QStringList extensions) : m_extensions(std::move(extensions)) {}
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  /** The extensions of the songs, as given. */
  const QStringList& Extensions() const { return m_extensions; }
  /**
   * The listed directory, as an absolute path without a trailing "/" (the root stays "/"). It does not
   * wait for a read in flight: what builds a song's path from an entry has waited for the entries.
   */
  const QString& Path() const { return m_path; }
  /** Lists `directory` at once, on the calling thread; one that cannot be read lists nothing. */
  void SetPath(const QString& directory);
  /** Reads the directory again, at once. */
  void Refresh();

  /**
   * Where Load and Reload read, and the loop on which they hand over; none given, they read at once
   * as SetPath does. The runner is replaced only while no read is in flight.
   */
  void SetReads(std::unique_ptr<ListingReads> reads, platform::EventLoop& loop)
  {
    m_reads = std::move(reads);
    m_loop = &loop;
  }
  /**
   * Reads `directory` in the background. Until the read is handed over, the list keeps its entries
   * and its Path; then it takes the new entries and the new Path in one step, on the loop's thread,
   * and calls `done`. A Load or Reload made while a read is in flight wins: the earlier read is
   * dropped, and its `done` is called at the winner's hand-over, before the winner's own, in the
   * order they were asked.
   */
  void Load(const QString& directory, std::function<void()> done = {});
  /** Reads Path again in the background as Load does (the directory of a Load in flight, if any). */
  void Reload(std::function<void()> done = {});
  /** Whether a read of Load or Reload is in flight. */
  bool Reading() const { return m_reading; }
  /**
   * Returns once no read is in flight, dispatching the loop's events meanwhile (other orders are
   * answered while it waits), or at once when the loop quits. What reads the list below waits so:
   * an order that needs the list is answered from the list it asked for, as if reading took no time.
   */
  void AwaitRead() const;

  int ListCount() const
  {
    AwaitRead();
    return static_cast<int>(m_entries.size());
  }
  /** The file name (no directory) at `index`, or empty text outside the list. */
  QString List(int index) const;
  const QStringList& Entries() const
  {
    AwaitRead();
    return m_entries;
  }
  /** The entries as they stand, a read in flight or not: for what shows them, which must not wait. */
  const QStringList& EntriesInPlace() const { return m_entries; }

  /** The selected entry's index, or -1. */
  int ListIndex() const { return m_index; }
  void SetListIndex(int index);
  /** The selected entry's name, or empty text. */
  QString FileName() const { return List(m_index); }

  /** Called after the entries or the selection changed. */
  std::function<void()> onChanged;

  /** The names of the songs of `directory`, sorted as the list shows them (ReadSongNames). */
  QStringList ReadDirectory(const QString& directory) const { return ReadSongNames(directory, m_extensions); }

private:
  void Changed();
  /** Puts `entries` of `path` in place, then calls the waiting `done`s. */
  void TakeOver(const QString& path, QStringList entries);
  void StartRead();

  QStringList m_extensions;
  QString m_path;
  QStringList m_entries;
  int m_index = -1;
  bool m_reading = false;
  unsigned m_generation = 0; // counts the reads started; a hand-over of an older one is dropped
  QString m_readPath;        // what the read in flight reads
  std::vector<std::function<void()>> m_waiting;
  std::unique_ptr<ListingReads> m_reads;
  platform::EventLoop* m_loop = nullptr;
};

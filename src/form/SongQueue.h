#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/** A song waiting in the queue. */
struct QueuedSong {
  QString entry;       ///< the file's name, lower-cased as the lookup lists it
  QString path;        ///< its full path
  double length = 0.0; ///< its length in seconds, as known when it was queued
};

/**
 * The songs the owner queued, first to play first, and the one the queue has just started and the
 * room has yet to hear. Plain state of the form: the queue's blocks and its follower (player/Queue)
 * change it.
 */
class SongQueue {
public:
  int Count() const { return static_cast<int>(m_songs.size()); }
  bool Empty() const { return m_songs.empty(); }
  /** Entry `index`, counted from 0; an index past the end is refused by the callers. */
  const QueuedSong& At(int index) const { return m_songs.at(static_cast<std::size_t>(index)); }
  void Add(QueuedSong song)
  {
    m_songs.push_back(std::move(song));
    ++m_changes;
  }
  QueuedSong TakeFirst() { return TakeAt(0); }
  QueuedSong TakeAt(int index)
  {
    QueuedSong song = std::move(m_songs.at(static_cast<std::size_t>(index)));
    m_songs.erase(m_songs.begin() + index);
    ++m_changes;
    return song;
  }
  void Clear()
  {
    m_songs.clear();
    ++m_changes;
  }
  /** Counts every change, so that a listing can tell that the queue changed while it waited. */
  std::uint64_t Changes() const { return m_changes; }

  /** The song the queue opened, announced when the player says it opened; none when nothing waits. */
  std::optional<QueuedSong> starting;

private:
  std::vector<QueuedSong> m_songs;
  std::uint64_t m_changes = 0;
};

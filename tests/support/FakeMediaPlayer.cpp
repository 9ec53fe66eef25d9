#include "support/FakeMediaPlayer.h"

#include "interfaces/EventLoop.h"
#include "system/files/CaseInsensitivePath.h"
#include "system/files/NativeName.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

FakeMediaPlayer::FakeMediaPlayer(platform::EventLoop& loop) : m_loop(loop) {}

QString FakeMediaPlayer::Playable(const QString& path) const
{
  const QString resolved = platform::ResolveCaseInsensitive(path);
  // A file is opened by its bytes on disk, as the real player opens it.
  struct stat st {};
  const bool isFile = ::stat(platform::NativeFileName(resolved).constData(), &st) == 0 && S_ISREG(st.st_mode);
  if (!isFile || m_broken.contains(QFileInfo(resolved).fileName().toLower()))
    return QString();
  return resolved;
}

bool FakeMediaPlayer::Open(const QString& path)
{
  m_opened.append(path);
  m_next = Following{};
  const QString resolved = Playable(path);
  if (resolved.isEmpty()) {
    m_state = State::Closed;
    m_file.clear();
    m_path.clear();
    m_duration = 0.0;
    m_position = 0.0;
    ++m_watch;
    return false;
  }
  m_file = resolved;
  m_path = path;
  m_duration = m_lengths.value(QFileInfo(resolved).fileName().toLower(), m_defaultLength);
  m_state = State::Playing;
  m_position = 0.0;
  m_since = m_loop.Now();
  Post(PlayerEvent::Kind::Opened, path, false);
  Watch();
  return true;
}

bool FakeMediaPlayer::SetNext(const QString& path)
{
  Settle(); // an end that has passed came with the next song as it stood then
  m_next = Following{};
  if (path.isEmpty())
    return true;
  const QString resolved = Playable(path);
  const QString name = QFileInfo(resolved).fileName().toLower();
  if (resolved.isEmpty() || m_unjoinable.contains(name))
    return false;
  m_next = Following{path, resolved, m_lengths.value(name, m_defaultLength)};
  return true;
}

platform::Subscription FakeMediaPlayer::Subscribe(std::function<void(const PlayerEvent&)> observer)
{
  return m_observers.Subscribe(std::move(observer));
}

double FakeMediaPlayer::LengthOf(const QString& path) const
{
  const QString resolved = Playable(path);
  return resolved.isEmpty() ? 0.0 : m_lengths.value(QFileInfo(resolved).fileName().toLower(), m_defaultLength);
}

std::optional<SongLevel> FakeMediaPlayer::Level() const
{
  Settle();
  const auto it = m_levels.constFind(QFileInfo(m_file).fileName().toLower());
  if (!m_leveling || m_file.isEmpty() || it == m_levels.constEnd())
    return std::nullopt;
  return *it;
}

void FakeMediaPlayer::Post(PlayerEvent::Kind kind, const QString& path, bool followed) const
{
  m_posts.Post([this, event = PlayerEvent{kind, path, followed}] { m_observers.Notify(event); });
}

void FakeMediaPlayer::Watch() const
{
  const std::uint64_t watch = ++m_watch;
  if (m_state != State::Playing || m_duration <= 0.0)
    return;
  // A hair past the end, so that the end has come when it looks, whatever the rounding.
  const double left = m_duration - (m_position + (m_loop.Now() - m_since));
  m_posts.PostDelayed(std::max(left, 0.0) + 1e-6, [this, watch] {
    if (watch != m_watch)
      return;
    Settle();
    if (watch == m_watch) // Settle found nothing new to watch for
      Watch();
  });
}

void FakeMediaPlayer::Settle() const
{
  if (m_state != State::Playing || m_position + (m_loop.Now() - m_since) < m_duration)
    return;
  // Moved to the end this very moment: the end is heard with the next device buffer, not yet.
  if (m_loop.Now() == m_since && m_duration > 0.0)
    return;
  if (m_repeat && m_duration > 0.0) {
    // Every end since the last look ran into the start.
    const double played = m_position + (m_loop.Now() - m_since);
    const auto laps = static_cast<int>(played / m_duration);
    m_seamless += laps;
    m_position = played - laps * m_duration;
    m_since = m_loop.Now();
    return;
  }
  if (!m_next.path.isEmpty()) {
    // The next song began where this one ended, and has played since.
    const double over = m_position + (m_loop.Now() - m_since) - m_duration;
    const Following next = std::exchange(m_next, Following{});
    m_file = next.file;
    m_path = next.path;
    m_duration = next.length;
    m_position = 0.0;
    m_since = m_loop.Now() - over;
    ++m_follows;
    Post(PlayerEvent::Kind::Opened, next.path, true);
    Watch();
    Settle(); // a next song shorter than the time since
    return;
  }
  m_state = State::Stopped;
  m_position = m_duration;
  ++m_ends;
  ++m_watch;
  Post(PlayerEvent::Kind::Ended, m_path, false);
}

void FakeMediaPlayer::SetRepeat(bool repeat)
{
  Settle();
  m_repeat = repeat && !m_withoutRepeat;
}

void FakeMediaPlayer::Play()
{
  ++m_playCalls;
  Settle();
  switch (m_state) {
  case State::Closed:
  case State::Playing:
    return;
  case State::Stopped:
    ++m_restarts;
    m_position = 0.0;
    break;
  case State::Paused:
    break;
  }
  m_state = State::Playing;
  m_since = m_loop.Now();
  Watch();
}

void FakeMediaPlayer::Pause()
{
  Settle();
  if (m_state != State::Playing)
    return;
  m_position += m_loop.Now() - m_since;
  m_state = State::Paused;
  ++m_watch;
}

void FakeMediaPlayer::Stop()
{
  m_repeat = false;
  if (m_state == State::Closed)
    return;
  m_state = State::Stopped;
  m_position = 0.0;
  ++m_watch;
}

int FakeMediaPlayer::PlayState() const
{
  Settle();
  switch (m_state) {
  case State::Playing:
    return kPlaying;
  case State::Paused:
    return kPaused;
  default:
    return kStopped;
  }
}

double FakeMediaPlayer::CurrentPosition() const
{
  Settle();
  if (m_state == State::Playing)
    return m_position + (m_loop.Now() - m_since);
  return m_position;
}

void FakeMediaPlayer::SetCurrentPosition(double seconds)
{
  if (m_state == State::Closed)
    return;
  Settle();
  m_position = seconds < 0 ? 0 : (seconds > m_duration ? m_duration : seconds);
  m_since = m_loop.Now();
  Watch();
}

#include "support/FakeMediaPlayer.h"

#include "interfaces/EventLoop.h"
#include "system/files/CaseInsensitivePath.h"
#include "system/files/NativeName.h"

#include <QFileInfo>

#include <sys/stat.h>

FakeMediaPlayer::FakeMediaPlayer(platform::EventLoop& loop) : m_loop(loop) {}

bool FakeMediaPlayer::Open(const QString& path)
{
  m_opened.append(path);
  const QString resolved = platform::ResolveCaseInsensitive(path);
  const QFileInfo info(resolved);
  const QString name = info.fileName().toLower();
  // A file is opened by its bytes on disk, as the real player opens it.
  struct stat st {};
  const bool isFile = ::stat(platform::NativeFileName(resolved).constData(), &st) == 0 && S_ISREG(st.st_mode);
  if (!isFile || m_broken.contains(name)) {
    m_state = State::Closed;
    m_file.clear();
    m_duration = 0.0;
    m_position = 0.0;
    return false;
  }
  m_file = resolved;
  m_duration = m_lengths.value(name, m_defaultLength);
  m_state = State::Playing;
  m_position = 0.0;
  m_since = m_loop.Now();
  return true;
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
  m_state = State::Stopped;
  m_position = m_duration;
  ++m_ends;
}

void FakeMediaPlayer::SetRepeat(bool repeat)
{
  Settle();
  m_repeat = repeat;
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
}

void FakeMediaPlayer::Pause()
{
  Settle();
  if (m_state != State::Playing)
    return;
  m_position += m_loop.Now() - m_since;
  m_state = State::Paused;
}

void FakeMediaPlayer::Stop()
{
  m_repeat = false;
  if (m_state == State::Closed)
    return;
  m_state = State::Stopped;
  m_position = 0.0;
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
}

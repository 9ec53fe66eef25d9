#pragma once

// The real player's test fixture and what its tests listen with: MP3 files made by sox and lame,
// SDL's disk driver recording every buffer the player renders, at the real pace.

#include "platform/mediaplayer/Mpg123Player.h"
#include "platform/mediaplayer/RenderedAudioSink.h"
#include "support/QtApplication.h"
#include "support/RunProgram.h"
#include "system/events/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

using platform::Mpg123Player;
using namespace std::chrono_literals;

inline constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
/** Frames of silence looked at after a song, and added to each wait for the recording. */
inline constexpr std::size_t kTail = 4096;

/** Polls `condition` until it holds; false if it did not within a generous time. */
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds poll = 1ms)
{
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

inline std::size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

/** Interleaved 32-bit float samples. */
struct Signal {
  std::vector<float> samples;
  int channels = 2;

  std::size_t Frames() const { return samples.size() / channels; }
  float At(std::size_t frame, int channel) const { return samples[frame * channels + (channels == 1 ? 0 : channel)]; }
  bool Silent(std::size_t frame) const
  {
    for (int c = 0; c < channels; ++c) {
      if (samples[frame * channels + c] != 0.0F)
        return false;
    }
    return true;
  }
};

inline Signal ReadSignal(const std::string& path, int channels)
{
  Signal signal;
  signal.channels = channels;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t frameBytes = sizeof(float) * channels;
  signal.samples.resize(bytes.size() / frameBytes * channels);
  std::copy_n(bytes.data(), signal.samples.size() * sizeof(float), reinterpret_cast<char*>(signal.samples.data()));
  return signal;
}

/** First frame at or after `from` that is not silent, or kNone. */
inline std::size_t FirstSound(const Signal& signal, std::size_t from)
{
  for (std::size_t f = from; f < signal.Frames(); ++f) {
    if (!signal.Silent(f))
      return f;
  }
  return kNone;
}

/** Last frame that is not silent, or kNone. */
inline std::size_t LastSound(const Signal& signal)
{
  for (std::size_t f = signal.Frames(); f-- > 0;) {
    if (!signal.Silent(f))
      return f;
  }
  return kNone;
}

inline double LevelDb(const Signal& signal, int channel, std::size_t start, std::size_t frames)
{
  double sum = 0.0;
  for (std::size_t f = start; f < start + frames; ++f)
    sum += double(signal.At(f, channel)) * signal.At(f, channel);
  return 10.0 * std::log10(sum / double(frames));
}

struct Match {
  long lag = 0;
  double correlation = -2.0;
};

/**
 * Where `frames` frames of `reference` from `referenceStart` best line up with `rendered` near
 * `start` (within `maxLag` frames either way), and how well: 1 is the same waveform.
 */
inline Match BestMatch(const Signal& rendered, int channel, std::size_t start, const Signal& reference,
                       std::size_t referenceStart, std::size_t frames, long maxLag)
{
  Match best;
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    if (long(start) + lag < 0 || start + lag + frames > rendered.Frames())
      continue;
    double cross = 0.0;
    double a2 = 0.0;
    double b2 = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double a = rendered.At(start + lag + i, channel);
      const double b = reference.At(referenceStart + i, channel);
      cross += a * b;
      a2 += a * a;
      b2 += b * b;
    }
    const double correlation = a2 > 0 && b2 > 0 ? cross / std::sqrt(a2 * b2) : 0.0;
    if (correlation > best.correlation)
      best = {lag, correlation};
  }
  return best;
}

/** An MP3 file and the samples it was encoded from. */
struct Song {
  QString mp3;
  Signal reference;
  int rate = 0;
  std::size_t Frames() const { return reference.Frames(); }
};

class Mpg123PlayerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.isValid());
    m_recording = m_dir.filePath("rendered.raw").toStdString();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The loudness cache goes to the test's own folder, never the user's.
    setenv("XDG_CACHE_HOME", m_dir.filePath("cache").toStdString().c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", m_recording.c_str(), 1);
    // The disk driver's pace: a buffer's own length unless a test asks for a hungrier device.
    unsetenv("SDL_DISKAUDIODELAY");
  }

  void TearDown() override { unsetenv("SDL_DISKAUDIODELAY"); }

  /** The player, made on first use, so that a test can set the environment first; its events come on m_loop. */
  Mpg123Player& Player()
  {
    if (!m_player) {
      EnsureCoreApplication();
      m_loop = std::make_unique<platform::QtEventLoop>();
      m_player = std::make_unique<Mpg123Player>(*m_loop);
    }
    return *m_player;
  }

  /** Runs the player's loop until `condition` holds; false if it did not within `seconds` (generous by default). */
  bool Await(const std::function<bool()>& condition, double seconds = 20.0)
  {
    const double deadline = m_loop->Now() + seconds;
    while (!condition()) {
      if (m_loop->Now() > deadline)
        return false;
      m_loop->WaitForEvent(m_loop->Now() + 0.05);
    }
    return true;
  }

  QString PathOf(const QString& name) const { return m_dir.filePath(name); }

  /**
   * Synthesises `synth` (the arguments of sox's synth effect, at half scale) and encodes it with
   * lame, by default at 320 kbit/s: at lower rates lame makes the sound a little quieter (about
   * 0.45 dB at its default 128), which would blur the level checks.
   */
  void MakeSong(const QString& name, int rate, int channels, const std::vector<std::string>& synth, Song& song,
                const std::vector<std::string>& lameOptions = {"-b", "320"})
  {
    const std::string wav = PathOf(name + ".wav").toStdString();
    const std::string raw = PathOf(name + ".f32").toStdString();
    const std::string mp3 = PathOf(name + ".mp3").toStdString();
    std::vector<std::string> make = {"sox", "-n",   "-r", std::to_string(rate), "-c", std::to_string(channels),
                                     wav,   "synth"};
    make.insert(make.end(), synth.begin(), synth.end());
    make.insert(make.end(), {"vol", "0.5"});
    ASSERT_TRUE(RunProgram(make));
    ASSERT_TRUE(RunProgram({"sox", wav, "-t", "f32", raw}));
    std::vector<std::string> encode = {"lame", "--quiet"};
    encode.insert(encode.end(), lameOptions.begin(), lameOptions.end());
    encode.insert(encode.end(), {wav, mp3});
    ASSERT_TRUE(RunProgram(encode));
    song.mp3 = QString::fromStdString(mp3);
    song.reference = ReadSignal(raw, channels);
    song.rate = rate;
    ASSERT_GT(song.Frames(), 0U);
  }

  std::size_t RecordedFrames() const
  {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(m_recording, error);
    return error ? 0 : std::size_t(bytes / (2 * sizeof(float)));
  }

  /** What was rendered, once the recording holds `frames` frames. */
  Signal Recording(std::size_t frames = 0)
  {
    EXPECT_TRUE(WaitFor([&] { return RecordedFrames() >= frames; }, 5ms)) << "recording stalled";
    return ReadSignal(m_recording, 2);
  }

  /** After the end of the file: all that was rendered, with some silence after it. */
  Signal RecordingAfterEnd() { return Recording(RecordedFrames() + 2 * kTail); }

  bool WaitUntilStopped()
  {
    return WaitFor([&] { return Player().PlayState() == MediaPlayer::kStopped; });
  }

  QTemporaryDir m_dir;
  std::string m_recording;
  std::unique_ptr<platform::QtEventLoop> m_loop;
  std::unique_ptr<Mpg123Player> m_player; // after the loop: it goes first
};

inline std::size_t LongestInnerSilence(const Signal& signal, std::size_t first, std::size_t last)
{
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t f = first; f <= last; ++f) {
    run = signal.Silent(f) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

} // namespace playertest

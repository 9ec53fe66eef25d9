// The real player on real MP3 files made here by sox and lame. SDL's disk driver records every
// buffer the player renders, at the real pace, so each test listens to what the player produced.

#include "platform/mediaplayer/Mpg123Decoder.h"
#include "PlayerFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace playertest;

TEST_F(Mpg123PlayerTest, PlaysTheWholeFileAsEncodedThenStops)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"2", "sine", "440"}, tone));

  ASSERT_TRUE(Player().Open(tone.mp3));
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_NEAR(Player().Duration(), 2.0, 0.001);
  ASSERT_TRUE(WaitUntilStopped());
  // Reaching the end leaves the position at the end, unlike Stop, which takes it back to 0.
  EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());

  const Signal rendered = RecordingAfterEnd();
  const std::size_t start = FirstSound(rendered, 0);
  ASSERT_NE(start, kNone);
  const std::size_t last = LastSound(rendered);
  // Two seconds are 88200 frames, while whole MP3 frames of 1152 samples would give 88704. The
  // narrow limit therefore fails if the encoder's padding is played along with the song.
  EXPECT_NEAR(double(last + 1 - start), double(tone.Frames()), 8.0) << "sound of another length";
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    // Lags up to 32 are tried though only 2 are accepted, so a shift shows up as a number. 440 Hz
    // repeats about every 100 frames, so the search can't slip by a whole period.
    const Match match = BestMatch(rendered, channel, start, tone.reference, 0, tone.Frames() - 16, 32);
    EXPECT_LE(std::abs(match.lag), 2);
    EXPECT_GT(match.correlation, 0.99);
    EXPECT_NEAR(LevelDb(rendered, channel, start, tone.Frames()) - LevelDb(tone.reference, channel, 0, tone.Frames()),
                0.0, 0.5);
  }
}

TEST_F(Mpg123PlayerTest, VolumeAndBalanceAttenuateEachChannelByTheirDecibels)
{
  // Settings are in hundredths of a decibel. A negative balance lowers the right channel, a
  // positive one the left, on top of the volume: -1000 with 5000 gives -10 - 50 = -60 dB on the
  // left and -10 dB on the right.
  struct Case {
    std::int32_t volume;
    std::int32_t balance;
    double leftDb;
    double rightDb;
  };
  const Case cases[] = {
      {0, 0, 0.0, 0.0},    {-1250, 0, -12.5, -12.5},    {0, -5000, 0.0, -50.0},
      {0, 250, -2.5, 0.0}, {-1000, 5000, -60.0, -10.0},
  };
  // The two channels carry different tones, and each is measured against its own channel of the
  // reference.
  Song song;
  ASSERT_NO_FATAL_FAILURE(MakeSong("stereo", 44100, 2, {"1", "sine", "440", "sine", "660"}, song));

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", balance " << c.balance);
    // All cases share one recording. Its length before this case starts keeps the sound of earlier
    // cases out of the search below.
    const std::size_t from = RecordedFrames();
    // Set before Open: the settings outlast the file change.
    Player().SetVolume(c.volume);
    Player().SetBalance(c.balance);
    ASSERT_TRUE(Player().Open(song.mp3));
    EXPECT_EQ(Player().Volume(), c.volume);
    EXPECT_EQ(Player().Balance(), c.balance);
    ASSERT_TRUE(WaitUntilStopped());
    const Signal rendered = RecordingAfterEnd();
    const std::size_t start = FirstSound(rendered, from);
    ASSERT_NE(start, kNone);
    // LevelDb reads without a range check, so a recording that is too short must end the test
    // here.
    ASSERT_GE(rendered.Frames(), start + song.Frames());
    // Taking the difference from the reference cancels the half scale at which the song was made.
    const double left = LevelDb(rendered, 0, start, song.Frames()) - LevelDb(song.reference, 0, 0, song.Frames());
    const double right = LevelDb(rendered, 1, start, song.Frames()) - LevelDb(song.reference, 1, 0, song.Frames());
    std::printf("[ measured ] volume %d, balance %d: left %+.2f dB, right %+.2f dB\n", c.volume, c.balance, left,
                right);
    EXPECT_NEAR(left, c.leftDb, 0.5);
    EXPECT_NEAR(right, c.rightDb, 0.5);
  }
}

TEST_F(Mpg123PlayerTest, MuteSilencesWhileThePositionGoesOn)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"2", "sine", "440"}, tone));

  Player().SetMute(true);
  EXPECT_TRUE(Player().Mute());
  ASSERT_TRUE(Player().Open(tone.mp3));
  ASSERT_TRUE(WaitFor([&] { return Player().CurrentPosition() >= 0.5; }));
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  // Read before the mute ends, so a little more may be rendered silently after it; the limit of
  // 1024 frames below, about 23 ms, leaves room for that.
  const double unmutedAt = Player().CurrentPosition();
  Player().SetMute(false);
  EXPECT_FALSE(Player().Mute());
  ASSERT_TRUE(WaitUntilStopped());

  // What is heard is the end of the song, from where the position had got to: nothing of the
  // muted part, and the song did not wait for the mute to end.
  const Signal rendered = RecordingAfterEnd();
  const std::size_t start = FirstSound(rendered, 0);
  ASSERT_NE(start, kNone);
  // If the mute ends at 0.5 s, 22050 of the 88200 frames are silent and 66150 are heard.
  const std::size_t heard = LastSound(rendered) + 1 - start;
  // Without this, the unsigned subtraction that follows could wrap to a huge number.
  ASSERT_LE(heard, tone.Frames());
  const std::size_t muted = tone.Frames() - heard;
  EXPECT_NEAR(double(muted), unmutedAt * tone.rate, 1024.0);
  const Match match = BestMatch(rendered, 0, start, tone.reference, muted, heard - 16, 32);
  EXPECT_LE(std::abs(match.lag), 2);
  EXPECT_GT(match.correlation, 0.99);
}

// The song is a sweep because its pitch differs at every point: a steady tone would match equally
// well one period off, so a seek to the wrong place could pass.
TEST_F(Mpg123PlayerTest, SeekWhilePausedStaysPausedAndPlaysOnFromThere)
{
  Song sweep;
  ASSERT_NO_FATAL_FAILURE(MakeSong("sweep", 44100, 2, {"2", "sine", "300-3000"}, sweep));
  const double frame = 1.0 / sweep.rate;

  ASSERT_TRUE(Player().Open(sweep.mp3));
  Player().Pause();
  ASSERT_EQ(Player().PlayState(), MediaPlayer::kPaused);

  const struct {
    double seconds;
    double expected;
  } clamps[] = {{-3.0, 0.0}, {1e9, 2.0}, {std::nan(""), 0.0}, {0.75, 0.75}};
  // Positions before the start and NaN go to 0, and those past the end go to the duration. Even at
  // the very end the player stays paused instead of stopping.
  for (const auto& clamp : clamps) {
    Player().SetCurrentPosition(clamp.seconds);
    EXPECT_NEAR(Player().CurrentPosition(), clamp.expected, frame) << "seek to " << clamp.seconds;
    EXPECT_EQ(Player().PlayState(), MediaPlayer::kPaused);
  }

  const double middle = Player().Duration() / 2;
  Player().SetCurrentPosition(middle);
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPaused);
  EXPECT_NEAR(Player().CurrentPosition(), middle, frame);
  // Buffers go by; the position holds and they are silent.
  const std::size_t from = RecordedFrames();
  const Signal held = Recording(from + 2 * kTail);
  EXPECT_NEAR(Player().CurrentPosition(), middle, frame);
  // The first 4096 frames are passed over, since buffers rendered before the pause may still
  // arrive in the recording.
  EXPECT_EQ(FirstSound(held, from + kTail), kNone) << "sound while paused";

  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  ASSERT_TRUE(WaitUntilStopped());

  // The last stretch of sound is the second half of the sweep, to the frame.
  const Signal rendered = RecordingAfterEnd();
  const std::size_t last = LastSound(rendered);
  ASSERT_NE(last, kNone);
  std::size_t start = last;
  // Walks back from the last sound until 64 silent frames in a row have been passed; a lone zero
  // sample inside the sweep resets the count. If the sound begins at frame 5000, the loop leaves
  // `start` at 4936 and adding 64 gives 5000 again. Sound from before the pause lies further back
  // and is not reached.
  for (std::size_t quiet = 0; start > 0 && quiet < 64; --start)
    quiet = rendered.Silent(start - 1) ? quiet + 1 : 0;
  start += 64;
  // The middle is at about 1 s, or 44100 frames, which leaves 44100 of the 88200 to be heard.
  const std::size_t half = sweep.Frames() - std::size_t(std::llround(middle * sweep.rate));
  EXPECT_NEAR(double(last + 1 - start), double(half), 8.0);
  // The wide search of 1024 frames still finds a seek that landed some way off and reports by how
  // much.
  const Match match = BestMatch(rendered, 0, start, sweep.reference, sweep.Frames() - half, half - 16, 1024);
  EXPECT_LE(std::abs(match.lag), 2);
  EXPECT_GT(match.correlation, 0.99);
}

TEST_F(Mpg123PlayerTest, PauseHoldsStopRewindsAndPlayStartsOver)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"2", "sine", "440"}, tone));

  ASSERT_TRUE(Player().Open(tone.mp3));
  ASSERT_TRUE(WaitFor([&] { return Player().CurrentPosition() >= 0.2; }));
  // Play on a file that is already playing must change nothing, least of all start it over.
  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_GE(Player().CurrentPosition(), 0.2) << "Play while playing went back";

  Player().Pause();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPaused);
  const double held = Player().CurrentPosition();
  const std::size_t from = RecordedFrames();
  const Signal paused = Recording(from + 2 * kTail);
  // Compared exactly: the position must not move by a single frame while silent buffers go by.
  EXPECT_EQ(Player().CurrentPosition(), held);
  EXPECT_EQ(FirstSound(paused, from + kTail), kNone) << "sound while paused";

  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_TRUE(WaitFor([&] { return Player().CurrentPosition() > held; }));

  Player().Stop();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
  EXPECT_EQ(Player().CurrentPosition(), 0.0);
  EXPECT_NEAR(Player().Duration(), 2.0, 0.001) << "Stop closed the file";
  // Pause acts only on a file that is playing; otherwise a stopped file could end up paused at its
  // start.
  Player().Pause();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped) << "paused a stopped file";

  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  // `held` is at least 0.2 s, so a smaller position shows that Play began again from the start.
  EXPECT_LT(Player().CurrentPosition(), held);
  // Jumps close to the end, so that the test need not wait for the full two seconds.
  Player().SetCurrentPosition(Player().Duration() - 0.1);
  ASSERT_TRUE(WaitUntilStopped());
  EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());
}

/** How many of this process's descriptors are open on `file`. */
int DescriptorsOn(const QString& file)
{
  const std::string wanted = std::filesystem::canonical(file.toStdString()).string();
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string() == wanted)
      ++count;
  }
  return count;
}

// A stopped song holds no descriptor on its file, so its drive can be unmounted; it plays again
// from where it stood.
TEST_F(Mpg123PlayerTest, StopClosesTheFileAndPlayOpensItAgain)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"2", "sine", "440"}, tone));
  ASSERT_TRUE(Player().Open(tone.mp3));
  EXPECT_GE(DescriptorsOn(tone.mp3), 1);
  ASSERT_TRUE(WaitFor([&] { return Player().CurrentPosition() >= 0.2; }));

  Player().Stop();
  EXPECT_TRUE(WaitFor([&] { return DescriptorsOn(tone.mp3) == 0; })) << DescriptorsOn(tone.mp3) << " still open";
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
  EXPECT_NEAR(Player().Duration(), 2.0, 0.001);

  Player().SetCurrentPosition(1.0);
  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_GE(DescriptorsOn(tone.mp3), 1);
  EXPECT_TRUE(WaitFor([&] { return Player().CurrentPosition() > 1.1; }));
  EXPECT_NEAR(Player().Duration(), 2.0, 0.001);

  // A stopped song whose file went away is gone: Play leaves it stopped.
  Player().Stop();
  ASSERT_TRUE(QFile::remove(tone.mp3));
  Player().Play();
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
}

TEST_F(Mpg123PlayerTest, PlayAfterTheEndPlaysTheFileAgainFromItsStart)
{
  Song beep;
  ASSERT_NO_FATAL_FAILURE(MakeSong("beep", 44100, 2, {"0.5", "sine", "440"}, beep));
  const std::size_t length = beep.Frames();

  ASSERT_TRUE(Player().Open(beep.mp3));
  // The loop timer: every millisecond, Play on a file that is not playing.
  int ends = 0;
  // This condition also acts: at the first end it calls Play, and at the second it ends the wait.
  // The file is thus played exactly twice.
  ASSERT_TRUE(WaitFor([&] {
    if (Player().PlayState() != MediaPlayer::kStopped)
      return false;
    EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());
    if (++ends == 2)
      return true;
    Player().Play();
    EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
    EXPECT_LT(Player().CurrentPosition(), Player().Duration());
    return false;
  }));

  const Signal rendered = RecordingAfterEnd();
  const std::size_t first = FirstSound(rendered, 0);
  ASSERT_NE(first, kNone);
  // The search starts where the first play must be over, so a zero sample inside the tone is not
  // taken for the gap.
  const std::size_t second = FirstSound(rendered, first + length);
  ASSERT_NE(second, kNone) << "played once";
  // The gap is measured and printed but has no limit, since a restart by a call from outside takes
  // some time.
  const std::size_t seam = second - (first + length);
  std::printf("[ measured ] silence between the end and the restart: %zu frames, %.2f ms\n", seam,
              1000.0 * double(seam) / beep.rate);
  EXPECT_NEAR(double(LastSound(rendered) + 1 - second), double(length), 8.0);
  for (const std::size_t start : {first, second}) {
    const Match match = BestMatch(rendered, 0, start, beep.reference, 0, length - 16, 32);
    EXPECT_LE(std::abs(match.lag), 2);
    EXPECT_GT(match.correlation, 0.99);
  }
}

/** Longest run of silent frames strictly between the first and the last sound. */
TEST_F(Mpg123PlayerTest, WithTheRepeatOnTheEndRunsIntoTheStartWithNoCallAndNoGap)
{
  Song beep;
  ASSERT_NO_FATAL_FAILURE(MakeSong("beep", 44100, 2, {"0.5", "sine", "440"}, beep));
  const std::size_t length = beep.Frames();

  ASSERT_TRUE(Player().Open(beep.mp3));
  Player().SetRepeat(true);
  // Nobody calls the player while it plays three times: it never shows stopped meanwhile.
  int stopped = 0;
  ASSERT_TRUE(WaitFor([&] {
    stopped += Player().PlayState() == MediaPlayer::kStopped;
    return RecordedFrames() > 3 * length + kTail;
  }));
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_LT(Player().CurrentPosition(), Player().Duration());
  Player().SetRepeat(false);
  ASSERT_TRUE(WaitUntilStopped());
  EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());

  const Signal rendered = RecordingAfterEnd();
  const std::size_t first = FirstSound(rendered, 0);
  const std::size_t last = LastSound(rendered);
  ASSERT_NE(first, kNone);
  const std::size_t plays = std::size_t(std::llround(double(last + 1 - first) / double(length)));
  std::printf("[ measured ] %zu plays, longest silence between them %zu frames\n", plays,
              LongestInnerSilence(rendered, first, last));
  EXPECT_GE(plays, 4U);
  EXPECT_NEAR(double(last + 1 - first), double(plays * length), 8.0)
      << "frames lost or added between the first sound and the last";
  EXPECT_LT(LongestInnerSilence(rendered, first, last), 3U);
  for (std::size_t play = 0; play < plays; ++play) {
    SCOPED_TRACE(play);
    const Match match = BestMatch(rendered, 0, first + play * length, beep.reference, 0, length - 16, 32);
    EXPECT_LE(std::abs(match.lag), 2);
    EXPECT_GT(match.correlation, 0.99);
  }
}

/** Keeps a copy of what it is given, in room set aside beforehand, as a real-time receiver would. */
class Recorder final : public platform::RenderedAudioSink {
public:
  // Takes its size in frames and reserves two samples for each, so nothing is allocated while
  // sound is being rendered.
  explicit Recorder(std::size_t frames) : m_samples(frames * 2) {}
  void Rendered(const float* frames, std::size_t count, int rate) noexcept override
  {
    m_rate = rate;
    const std::size_t have = m_count.load(std::memory_order_relaxed);
    // Whatever no longer fits is dropped: with room for 88200 frames and 88000 taken, a buffer of
    // 512 adds 200.
    const std::size_t take = std::min(count, m_samples.size() / 2 - have);
    std::copy_n(frames, take * 2, m_samples.begin() + std::ptrdiff_t(have * 2));
    // Stored after the copy with release order, paired with the acquire in Frames(): a thread that
    // sees the new count also sees the samples it covers.
    m_count.store(have + take, std::memory_order_release);
  }
  std::size_t Frames() const { return m_count.load(std::memory_order_acquire); }
  // This is the whole reserved room; only the first `Frames() * 2` samples have been filled.
  const std::vector<float>& Samples() const { return m_samples; }
  int Rate() const { return m_rate; }

private:
  std::vector<float> m_samples;
  std::atomic<std::size_t> m_count{0};
  std::atomic<int> m_rate{0};
};

TEST_F(Mpg123PlayerTest, TheRenderedSinkGetsExactlyWhatTheDeviceGets)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 22050, 2, {"1", "sine", "440"}, tone, {"-b", "160"}));
  // Room for four seconds holds the one-second song together with the silence of the pause and of
  // the end.
  Recorder sink(4 * 22050);
  Player().SetRenderedSink(&sink);
  // A volume other than full shows whether the sink gets the sound after the volume has been
  // applied, as the device does.
  Player().SetVolume(-600);
  ASSERT_TRUE(Player().Open(tone.mp3));
  ASSERT_TRUE(WaitFor([&] { return Player().CurrentPosition() >= 0.3; }));
  // The pause puts a stretch of silence in the middle, which must have the same length in both
  // copies for them to stay in step.
  Player().Pause();
  const std::size_t pausedFrom = RecordedFrames();
  ASSERT_TRUE(WaitFor([&] { return RecordedFrames() >= pausedFrom + kTail; }));
  Player().Play();
  ASSERT_TRUE(WaitUntilStopped());
  const Signal device = RecordingAfterEnd();
  // The player belongs to the fixture and outlives this local sink, so it must let go of the sink
  // before the test returns.
  Player().SetRenderedSink(nullptr);

  EXPECT_EQ(sink.Rate(), 22050);
  // SDL starts the device paused and writes silence of its own until the player starts it, without
  // a call to the player; so both are compared from their first sample that is not silence.
  const auto firstSample = [](const float* from, const float* to) {
    return std::find_if(from, to, [](float sample) { return sample != 0.0F; });
  };
  const float* deviceEnd = device.samples.data() + device.samples.size();
  const float* sinkEnd = sink.Samples().data() + sink.Frames() * 2;
  const float* deviceFrom = firstSample(device.samples.data(), deviceEnd);
  const float* sinkFrom = firstSample(sink.Samples().data(), sinkEnd);
  ASSERT_NE(deviceFrom, deviceEnd) << "the device heard nothing";
  // Samples are interleaved, so both starts must lie on the same channel; otherwise left would be
  // compared with right.
  ASSERT_EQ((deviceFrom - device.samples.data()) % 2, (sinkFrom - sink.Samples().data()) % 2);
  // The two copies may end at different points in the trailing silence, so only their common
  // length is compared.
  const std::ptrdiff_t samples = std::min(deviceEnd - deviceFrom, sinkEnd - sinkFrom);
  // Demands at least 39690 of the song's 44100 samples, so that a short stretch that happens to
  // agree is not enough.
  ASSERT_GT(samples, std::ptrdiff_t(tone.Frames() * 2) * 9 / 10);
  EXPECT_TRUE(std::equal(deviceFrom, deviceFrom + samples, sinkFrom))
      << "the sink heard something else than the device";
}

/**
 * Sorts each device buffer the player fills as it comes: silent, all sound, or part sound and part
 * silence (a run of at least kSilentRun silent frames beside sound). Real-time safe: counters only.
 */
class BufferCounter final : public platform::RenderedAudioSink {
public:
  /** Exact zeros in a row that decoded sound never has by chance, but a gap in the sound always does. */
  static constexpr std::size_t kSilentRun = 16;

  void Rendered(const float* frames, std::size_t count, int /*rate*/) noexcept override
  {
    bool sound = false;
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t f = 0; f < count; ++f) {
      const bool silent = frames[2 * f] == 0.0F && frames[2 * f + 1] == 0.0F;
      sound = sound || !silent;
      run = silent ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (!sound)
      m_silent.fetch_add(1, std::memory_order_relaxed);
    else if (longest >= kSilentRun)
      m_partSilent.fetch_add(1, std::memory_order_relaxed);
    else
      m_sound.fetch_add(1, std::memory_order_relaxed);
  }
  std::size_t Silent() const { return m_silent.load(std::memory_order_relaxed); }
  std::size_t Sound() const { return m_sound.load(std::memory_order_relaxed); }
  std::size_t PartSilent() const { return m_partSilent.load(std::memory_order_relaxed); }

private:
  std::atomic<std::size_t> m_silent{0};
  std::atomic<std::size_t> m_sound{0};
  std::atomic<std::size_t> m_partSilent{0};
};

TEST_F(Mpg123PlayerTest, TheSoundOfAnOpenOrASeekStartsWithAWholeBufferOfIt)
{
  // Songs at three rates, so that every Open reopens the device: a fresh device calls back at once,
  // before the decoder has decoded anything. The device asks for a buffer every 5 ms, nine times
  // the real pace, as a device catching up on a loaded machine would, so that it often finds the
  // ring short, yet it never spins. Each start is left to play a fifth of a second, and no start
  // comes near a song's end, whose last buffer may rightly end in silence.
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  Song songs[3];
  const int rates[] = {44100, 48000, 22050};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(MakeSong("tone" + QString::number(i), rates[i], 2, {"2", "sine", "440"}, songs[i],
                                     {"-b", rates[i] == 22050 ? "160" : "320"}));
  }
  BufferCounter counter;
  Player().SetRenderedSink(&counter);

  const auto playsOnFrom = [&](double from) {
    return WaitFor([&] { return Player().CurrentPosition() >= from + 0.2; });
  };
  constexpr int kStarts = 24;
  int opened = 0;
  for (int start = 0; start < kStarts; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start);
    if (start % 3 == 2) {
      // A seek within the song that plays.
      const double to = 0.1 * (start % 7);
      Player().SetCurrentPosition(to);
      ASSERT_TRUE(playsOnFrom(to));
    } else {
      ASSERT_TRUE(Player().Open(songs[opened++ % 3].mp3));
      ASSERT_TRUE(playsOnFrom(0.0));
    }
  }
  Player().Stop();
  // The buffer that was playing when Stop came may have gone to the sink after it.
  const std::size_t buffers = counter.Silent() + counter.Sound() + counter.PartSilent();
  ASSERT_TRUE(WaitFor([&] { return counter.Silent() + counter.Sound() + counter.PartSilent() > buffers + 1; }));
  Player().SetRenderedSink(nullptr);

  std::printf("[ measured ] %d starts: %zu buffers of sound, %zu silent, %zu part sound and part silence\n", kStarts,
              counter.Sound(), counter.Silent(), counter.PartSilent());
  EXPECT_GE(counter.Sound(), std::size_t{kStarts} * 3) << "too little sound to judge";
  EXPECT_EQ(counter.PartSilent(), 0U) << "a device buffer began or ended its sound in the middle";
}

TEST_F(Mpg123PlayerTest, RefusesFilesWithoutAudioAndSaysWhyOnce)
{
  Song tone;
  // At lame's default 128 kbit/s the first frame, the tag, is 417 bytes and the next 418.
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"0.5", "sine", "440"}, tone, {}));
  QFile mp3(tone.mp3);
  ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
  const QByteArray encoded = mp3.readAll();

  std::mt19937 random(20240607);
  const auto junk = [&](int size) {
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
      byte = char(random());
    return bytes;
  };
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"empty.mp3", {}},
      {"one byte.mp3", encoded.left(1)},
      {"noise.mp3", junk(100 * 1024)},
      {"words.mp3", "Not a song at all, only words.\n"},
      // The tag frame and part of the first frame of sound.
      {"cut.mp3", encoded.left(600)},
      {"much noise.mp3", junk(8 * 1024 * 1024)},
  };
  QStringList paths = {PathOf("missing.mp3")};
  for (const auto& file : files) {
    QFile out(PathOf(file.name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(file.bytes), file.bytes.size());
    paths.append(out.fileName());
  }
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.mp3"));
  paths.append(PathOf("folder.mp3"));
  // Nobody writes into it: a blocking open would never return.
  ASSERT_EQ(::mkfifo(PathOf("pipe.mp3").toLocal8Bit().constData(), 0600), 0);
  paths.append(PathOf("pipe.mp3"));

  ASSERT_TRUE(Player().Open(tone.mp3));
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    for (int attempt = 0; attempt < 2; ++attempt) {
      testing::internal::CaptureStderr();
      const bool opened = Player().Open(path);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(opened);
      EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
      EXPECT_EQ(Player().Duration(), 0.0);
      EXPECT_EQ(Player().CurrentPosition(), 0.0);
      EXPECT_EQ(Lines(said), attempt == 0 ? 1U : 0U) << said;
      if (attempt == 0) {
        EXPECT_THAT(said, testing::StartsWith("tunzel: player: ")) << "the reporter's one form";
        EXPECT_THAT(said, testing::HasSubstr("(" + path.toStdString() + ") (")) << "the call, the song, then why";
      }
      Player().Play();
      EXPECT_EQ(Player().PlayState(), MediaPlayer::kStopped);
    }
  }
  EXPECT_TRUE(Player().Open(tone.mp3));
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
}

// Only "Holiday.mp3" is on disk, with a capital letter that the opened path lacks.
TEST_F(Mpg123PlayerTest, FindsTheFileWhoseNameDiffersOnlyInCase)
{
  Song song;
  ASSERT_NO_FATAL_FAILURE(MakeSong("Holiday", 44100, 2, {"0.5", "sine", "440"}, song));
  ASSERT_TRUE(Player().Open(PathOf("holiday.mp3")));
  EXPECT_EQ(Player().PlayState(), MediaPlayer::kPlaying);
  EXPECT_NEAR(Player().Duration(), 0.5, 0.001);
}

/** The bytes this process has read so far (read and pread, any thread). */
long long BytesRead()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return -1;
}

// A song behind the largest ID3v2 tag there can be (256 MiB, here a sparse file) opens by skipping
// the tag, not by reading it: Open runs on the loop's thread, and the length is measured the same way.
TEST_F(Mpg123PlayerTest, ASongBehindAHugeId3v2TagOpensWithoutReadingTheTag)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("tone", 44100, 2, {"0.5", "sine", "440"}, tone));
  QFile song(tone.mp3);
  ASSERT_TRUE(song.open(QIODevice::ReadOnly));
  const QByteArray audio = song.readAll();
  song.close();

  constexpr qint64 kTagBody = (qint64{1} << 28) - 1; // the largest a syncsafe size can say
  QByteArray header("ID3\x04\x00\x00", 6);
  for (int shift = 21; shift >= 0; shift -= 7)
    header.append(static_cast<char>((kTagBody >> shift) & 0x7F));
  const QString tagged = PathOf(QStringLiteral("tagged.mp3"));
  QFile file(tagged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(header), header.size());
  ASSERT_TRUE(file.resize(header.size() + kTagBody)); // sparse: no disk is spent on the tag
  ASSERT_TRUE(file.seek(header.size() + kTagBody));
  ASSERT_EQ(file.write(audio), audio.size());
  file.close();

  const long long before = BytesRead();
  std::unique_ptr<platform::Decoder> decoder = platform::Mpg123Decoder::Open(tagged);
  const long long read = BytesRead() - before;
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->Rate(), 44100);
  EXPECT_LT(read, 4LL << 20) << "the tag was read, not skipped";
  decoder.reset();

  ASSERT_TRUE(Player().Open(tagged));
  EXPECT_TRUE(WaitFor([&] { return std::abs(Player().Duration() - 0.5) < 0.001; })) << Player().Duration();
  EXPECT_LT(BytesRead() - before, 16LL << 20) << "the length's measure read the tag";
  ASSERT_TRUE(WaitUntilStopped());
}

TEST_F(Mpg123PlayerTest, MonoFilePlaysOnBothChannelsAtItsOwnRate)
{
  Song stereo;
  Song mono;
  ASSERT_NO_FATAL_FAILURE(MakeSong("stereo", 44100, 2, {"0.5", "sine", "440"}, stereo));
  ASSERT_NO_FATAL_FAILURE(MakeSong("mono", 22050, 1, {"1", "sine", "300"}, mono, {"-b", "160"}));

  // Playing a 44100 Hz stereo file first makes the next Open change both the rate and the number
  // of channels in mid-song.
  ASSERT_TRUE(Player().Open(stereo.mp3));
  // Turns the right channel down by 50 dB, which shows that balance also works on a mono file: the
  // left stays at full level.
  Player().SetBalance(-5000);
  ASSERT_TRUE(Player().Open(mono.mp3));
  EXPECT_NEAR(Player().Duration(), 1.0, 0.001);
  ASSERT_TRUE(WaitUntilStopped());
  EXPECT_DOUBLE_EQ(Player().CurrentPosition(), Player().Duration());

  const Signal rendered = RecordingAfterEnd();
  const std::size_t last = LastSound(rendered);
  ASSERT_NE(last, kNone);
  ASSERT_GE(last + 1, mono.Frames());
  // Counted back from the last sound, because the recording may still hold some of the stereo song
  // before the mono one.
  const std::size_t start = last + 1 - mono.Frames();
  const Match match = BestMatch(rendered, 0, start, mono.reference, 0, mono.Frames() - 16, 32);
  EXPECT_LE(std::abs(match.lag), 2);
  EXPECT_GT(match.correlation, 0.99);
  const double reference = LevelDb(mono.reference, 0, 0, mono.Frames());
  EXPECT_NEAR(LevelDb(rendered, 0, start, mono.Frames()) - reference, 0.0, 0.5);
  EXPECT_NEAR(LevelDb(rendered, 1, start, mono.Frames()) - reference, -50.0, 0.5);
}

TEST_F(Mpg123PlayerTest, WithoutADeviceFallsBackToTheDummyDriverAndSaysSoOnce)
{
  Song beep;
  ASSERT_NO_FATAL_FAILURE(MakeSong("beep", 44100, 2, {"0.5", "sine", "440"}, beep));
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);

  testing::internal::CaptureStderr();
  for (int player = 0; player < 2; ++player) {
    Mpg123Player silent;
    EXPECT_TRUE(silent.Open(beep.mp3));
    EXPECT_EQ(silent.PlayState(), MediaPlayer::kPlaying);
    EXPECT_TRUE(silent.Silent()) << "it knows that nobody hears it";
    // The dummy driver takes the frames in time, so the song goes on and ends.
    EXPECT_TRUE(WaitFor([&] { return silent.PlayState() == MediaPlayer::kStopped; }));
    EXPECT_DOUBLE_EQ(silent.CurrentPosition(), silent.Duration());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(said), 1U) << said;
  EXPECT_THAT(said, testing::StartsWith("tunzel: player: SDL_InitSubSystem(SDL_INIT_AUDIO) ("));
  EXPECT_THAT(said, testing::EndsWith("); playing silently on SDL's \"dummy\" audio driver\n"));
}

} // namespace

// Leveling on the real player: tones made by sox and lame at two loudnesses, the rendered signal
// measured with libebur128 as a meter would.

#include "platform/mediaplayer/Loudness.h"
#include "PlayerFixture.h"

#include <ebur128.h>

#include <QSaveFile>

namespace {

using namespace playertest;
using platform::Loudness;
using platform::LoudnessCache;

/** The integrated loudness of `frames` frames of `signal` from `start`, in LUFS. */
double Lufs(const Signal& signal, std::size_t start, std::size_t frames, int rate)
{
  ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
  EXPECT_NE(state, nullptr);
  ebur128_add_frames_float(state, signal.samples.data() + start * 2, frames);
  double lufs = 0.0;
  ebur128_loudness_global(state, &lufs);
  ebur128_destroy(&state);
  return lufs;
}

class Leveling : public Mpg123PlayerTest {
protected:
  /** A 997 Hz tone of 3 s whose loudness is about `lufs` (sox makes it at half the amplitude asked). */
  void MakeTone(const std::string& name, double lufs, Song& song)
  {
    const double amplitude = 2.0 * std::pow(10.0, (lufs + 0.691) / 20.0);
    ASSERT_NO_FATAL_FAILURE(
        MakeSong(QString::fromStdString(name), 44100, 2, {"3", "sine", "997", "vol", std::to_string(amplitude)}, song));
  }

  /** Plays `song` to its end; what was rendered from its first sound, the song's length of it. */
  Signal PlayWhole(const Song& song, std::size_t& start)
  {
    const std::size_t from = RecordedFrames();
    EXPECT_TRUE(Player().Open(song.mp3));
    EXPECT_TRUE(WaitUntilStopped());
    Signal rendered = RecordingAfterEnd();
    start = FirstSound(rendered, from);
    EXPECT_NE(start, kNone);
    EXPECT_GE(rendered.Frames(), start + song.Frames());
    return rendered;
  }
};

TEST_F(Leveling, QuietAndLoudSongsComeOutAtOneLoudnessAndOffAsTheyAre)
{
  Song tones[2];
  double sources[2] = {};
  const double wanted[2] = {-30.0, -10.0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(MakeTone("tone" + std::to_string(i), wanted[i], tones[i]));
    sources[i] = Lufs(tones[i].reference, 0, tones[i].Frames(), tones[i].rate);
    ASSERT_NEAR(sources[i], wanted[i], 1.0) << "the tone is not what the test needs";
    std::size_t start = 0;
    const Signal rendered = PlayWhole(tones[i], start);
    EXPECT_NEAR(Lufs(rendered, start, tones[i].Frames(), tones[i].rate), sources[i], 0.3) << "off, but changed";
  }
  for (int i = 0; i < 2; ++i) {
    const Song& tone = tones[i];
    const double source = sources[i];
    SCOPED_TRACE(source);
    std::size_t start = 0;
    Signal rendered;

    Player().SetLeveling(true);
    rendered = PlayWhole(tone, start);
    ASSERT_TRUE(Player().Level()) << "not measured by the end of the song";
    EXPECT_NEAR(Player().Level()->lufs, source, 0.3);
    EXPECT_NEAR(Player().Level()->gainDb, -18.0 - source, 0.3);

    // Measured: from its start.
    rendered = PlayWhole(tone, start);
    const double leveled = Lufs(rendered, start, tone.Frames(), tone.rate);
    std::printf("[ measured ] %.1f LUFS comes out at %.2f LUFS\n", source, leveled);
    EXPECT_NEAR(leveled, -18.0, 1.0);
  }
}

TEST_F(Leveling, ASongNotMeasuredYetStartsAtOnceAndItsGainFollowsInARamp)
{
  // Measured from the frames the decoder decodes as it plays, not from the file first: whether its
  // gain is known before the first buffer goes out depends on the meter's thread, so either start is
  // right, the song's own level or already the gain, and what comes after is a ramp with no step.
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeSong("long", 44100, 2, {"120", "sine", "997", "vol", "0.686"}, tone, {"-b", "128"}));
  const double source = LevelDb(tone.reference, 0, 0, 44100);
  Player().SetLeveling(true);
  const std::size_t from = RecordedFrames();
  ASSERT_TRUE(Player().Open(tone.mp3));
  // Measured, and a second more played for the ramp (however long a busy machine held back the meter,
  // at its lowest priority; the song plays on for two minutes meanwhile).
  ASSERT_TRUE(Await([&] { return Player().Level().has_value(); }, 90.0)) << "never measured";
  const double measuredAt = Player().CurrentPosition();
  ASSERT_TRUE(Await([&] { return Player().CurrentPosition() > std::max(measuredAt, 1.0) + 1.0; }));
  const auto played = static_cast<std::size_t>(Player().CurrentPosition() * 44100);
  Player().Stop();
  const double gain = Player().Level()->gainDb;
  const Signal rendered = Recording(RecordedFrames() + kTail);
  const std::size_t start = FirstSound(rendered, from);
  ASSERT_NE(start, kNone);
  const std::size_t window = 1024;
  const double first = LevelDb(rendered, 0, start + window, window) - source;
  // Already leveled, it is at the gain its first second measures, which the rest moves a little.
  EXPECT_TRUE(std::abs(first) < 0.5 || std::abs(first - gain) < 1.0) << "began at " << first << " dB";
  double before = LevelDb(rendered, 0, start, window);
  double largestStep = 0.0;
  std::size_t reached = kNone;
  for (std::size_t at = start + window; at + window <= start + played; at += window) {
    const double level = LevelDb(rendered, 0, at, window);
    largestStep = std::max(largestStep, std::abs(level - before));
    before = level;
    if (reached == kNone && std::abs(level - source - gain) < 0.5)
      reached = at - start;
  }
  std::printf("[ measured ] measured at %.2f s, began at %.1f dB; ", measuredAt, first);
  std::printf("gain %.1f dB, largest step between 23 ms windows %.2f dB, there after %.2f s\n", gain, largestStep,
              reached == kNone ? -1.0 : double(reached) / 44100);
  EXPECT_LT(largestStep, 1.5) << "the level jumped";
  ASSERT_NE(reached, kNone) << "the gain never came";
  EXPECT_NEAR(LevelDb(rendered, 0, start + played - window, window) - source, gain, 0.5);
}

TEST_F(Leveling, OffAgainTheSoundIsBitIdentical)
{
  Song tone;
  ASSERT_NO_FATAL_FAILURE(MakeTone("tone", -10.0, tone));
  std::size_t start = 0;
  const Signal plain = PlayWhole(tone, start);
  const std::vector<float> before(plain.samples.begin() + std::ptrdiff_t(start * 2),
                                  plain.samples.begin() + std::ptrdiff_t((start + tone.Frames()) * 2));

  Player().SetLeveling(true);
  ASSERT_TRUE(Player().Open(tone.mp3));
  ASSERT_TRUE(Await([&] { return Player().Level().has_value() && Player().CurrentPosition() > 0.5; }));
  Player().SetLeveling(false); // the level goes back within the song's rest
  ASSERT_TRUE(WaitUntilStopped());

  const Signal again = PlayWhole(tone, start);
  const std::vector<float> after(again.samples.begin() + std::ptrdiff_t(start * 2),
                                 again.samples.begin() + std::ptrdiff_t((start + tone.Frames()) * 2));
  EXPECT_TRUE(before == after) << "leveling off, yet the samples differ";
}

TEST(LoudnessGain, BringsSongsToMinus18LufsWithTheTruePeakBelowMinus1)
{
  const struct {
    double lufs, peak, gain;
  } cases[] = {
      {-30.0, -20.0, 12.0}, // quiet: raised
      {-10.0, -1.0, -8.0},  // loud: lowered
      {-30.0, -5.0, 3.95},  // raising it all the way would clip: the peak decides
      {-18.0, -0.5, -0.55}, // at the target, but its peak is too high
      {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0}, // silence
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(platform::LevelGainDb(Loudness{c.lufs, c.peak}), c.gain, 1e-9) << c.lufs << " " << c.peak;
    if (std::isfinite(c.peak)) {
      EXPECT_LT(c.peak + platform::LevelGainDb(Loudness{c.lufs, c.peak}), -1.0);
    }
  }
}

/** `seconds` of stereo at `rate`: each channel a sum of tones (hertz, amplitude), the right one shifted. */
std::vector<float> Tones(int rate, double seconds, std::initializer_list<std::pair<double, double>> tones)
{
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (std::size_t c = 0; c < 2; ++c) {
      double value = 0.0;
      for (const auto& [hertz, amplitude] : tones)
        value += amplitude * std::sin(2.0 * M_PI * hertz * t + 0.7 * static_cast<double>(c));
      samples[i * 2 + c] = static_cast<float>(value);
    }
  }
  return samples;
}

TEST(LoudnessMeasure, AgreesWithLibebur128AndItsPeakIsNeverBelowTheTruePeak)
{
  const struct {
    const char* what;
    int rate;
    std::vector<float> samples;
    bool peakLimits; // the gain is limited by the peak: it must be the true peak, not a bound
  } cases[] = {
      {"a quiet low tone", 44100, Tones(44100, 5.0, {{100.0, 0.02}}), false},
      {"a loud mix", 44100, Tones(44100, 5.0, {{997.0, 0.4}, {5000.0, 0.3}, {40.0, 0.2}}), false},
      {"a quarter of the rate, in short bursts whose peaks fall between the samples", 44100,
       [] {
         // sin(pi n / 2 + pi / 4): every sample at 0.707 of the burst's peak, the true peak 3 dB above.
         std::vector<float> samples = Tones(44100, 4.0, {{100.0, 0.005}});
         for (std::size_t burst = 0; burst < 4; ++burst)
           for (std::size_t n = 0; n < 88; ++n)
             for (std::size_t c = 0; c < 2; ++c)
               samples[2 * (burst * 44100 + 10000 + n) + c] +=
                   static_cast<float>(0.9 * std::sin(M_PI * static_cast<double>(n) / 2.0 + M_PI / 4.0));
         return samples;
       }(),
       true},
      {"near half the rate, where the peak does not count", 48000, Tones(48000, 3.0, {{11999.0, 0.05}}), false},
      {"at 96 kHz", 96000, Tones(96000, 3.0, {{3000.0, 0.3}}), false},
      {"a quiet song with one loud click", 44100,
       [] {
         std::vector<float> samples = Tones(44100, 4.0, {{440.0, 0.01}});
         for (std::size_t i = 0; i < 40; ++i)
           samples[2 * (88200 + i)] = (i % 2 == 0 ? 0.9F : -0.9F);
         return samples;
       }(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t frames = c.samples.size() / 2;
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(c.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE(state, nullptr);
    ebur128_add_frames_float(state, c.samples.data(), frames);
    double lufs = 0.0;
    ebur128_loudness_global(state, &lufs);
    double truePeak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
      double peak = 0.0;
      ebur128_true_peak(state, channel, &peak);
      truePeak = std::max(truePeak, peak);
    }
    ebur128_destroy(&state);
    const double truePeakDb = 20.0 * std::log10(truePeak);

    // Given whole, and in pieces of uneven sizes as the decoder hands them over: the same.
    platform::LoudnessMeasure whole(c.rate);
    whole.Add(c.samples.data(), frames);
    platform::LoudnessMeasure pieces(c.rate);
    for (std::size_t at = 0, size = 1; at < frames; at += size, size = size * 3 % 7919 + 1)
      pieces.Add(c.samples.data() + at * 2, std::min(size, frames - at));
    for (const platform::LoudnessMeasure* measure : {&whole, &pieces}) {
      const std::optional<Loudness> result = measure->Result();
      ASSERT_TRUE(result);
      EXPECT_NEAR(result->lufs, lufs, 0.01);
      EXPECT_GE(result->truePeakDb, truePeakDb - 0.05) << "below the true peak";
      if (c.peakLimits) {
        EXPECT_LT(platform::LevelGainDb(*result), -18.0 - lufs) << "the peak does not limit the gain";
        EXPECT_NEAR(result->truePeakDb, truePeakDb, 0.3) << "a bound where the true peak counts";
      }
      EXPECT_LT(truePeakDb + platform::LevelGainDb(*result), -1.0);
    }
  }
}

TEST(LoudnessCache, KeepsWhatWasMeasuredForTheFileAsItIsAndIgnoresWhatItCannotRead)
{
  QTemporaryDir dir;
  const QString song = dir.filePath("song.mp3");
  const QString other = dir.filePath("other\tname.mp3");
  for (const QString& path : {song, other}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really audio");
  }
  const QString cacheFile = dir.filePath("cache/tunzel/loudness.txt");
  {
    LoudnessCache cache(cacheFile);
    EXPECT_FALSE(cache.Find(song));
    cache.Store(song, Loudness{-12.5, -0.75});
    cache.Store(other, Loudness{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
  }
  {
    const LoudnessCache cache(cacheFile); // read back from the file
    ASSERT_TRUE(cache.Find(song));
    EXPECT_NEAR(cache.Find(song)->lufs, -12.5, 1e-3);
    EXPECT_NEAR(cache.Find(song)->truePeakDb, -0.75, 1e-3);
    ASSERT_TRUE(cache.Find(other)) << "a tab in the name";
    EXPECT_TRUE(std::isinf(cache.Find(other)->lufs));
  }
  {
    QFile file(song); // changed on disk: measured again
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" now longer");
  }
  EXPECT_FALSE(LoudnessCache(cacheFile).Find(song));

  // Damaged lines are left out, the good ones kept; a damaged head empties it; neither fails.
  QFile file(cacheFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  const QByteArray damaged = text + "12\tx\t-3\t-1\t/a.mp3\n\xff\xfe garbage\n1\t2\t3\n5\t6\tnan\t-1\t/b.mp3\n";
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(damaged);
  file.close();
  EXPECT_TRUE(LoudnessCache(cacheFile).Find(other));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("\x01\x02 not a cache\n");
  file.close();
  LoudnessCache fresh(cacheFile);
  EXPECT_FALSE(fresh.Find(other));
  fresh.Store(other, Loudness{-20.0, -3.0}); // written anew
  EXPECT_TRUE(LoudnessCache(cacheFile).Find(other));

  // A last line cut short (a crash while adding it): what comes next is not glued to it.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("123\t456\t-1");
  file.close();
  LoudnessCache torn(cacheFile);
  torn.Store(song, Loudness{-9.0, -2.0});
  const LoudnessCache after(cacheFile);
  ASSERT_TRUE(after.Find(song));
  EXPECT_NEAR(after.Find(song)->lufs, -9.0, 1e-3);
  ASSERT_TRUE(after.Find(other));
  EXPECT_NEAR(after.Find(other)->lufs, -20.0, 1e-3);
  // Measured again, a song's last line counts.
  LoudnessCache(cacheFile).Store(song, Loudness{-11.0, -2.0});
  EXPECT_NEAR(LoudnessCache(cacheFile).Find(song)->lufs, -11.0, 1e-3);
}

} // namespace

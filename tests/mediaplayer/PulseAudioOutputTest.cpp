// The player on a real sound server: a PulseAudio of the test's own, on a private socket, with a
// null sink whose monitor parec records; and the pure arithmetic of that output.

#include "PlayerFixture.h"

#include "platform/mediaplayer/PulseAudioOutput.h"
#include "support/TestDaemon.h"

#include <pulse/volume.h>

#include <QProcess>

#include <csignal>
#include <mutex>

namespace playertest {
namespace {

using platform::HeardFrames;
using platform::HeardMarks;
using platform::PulseAudioOutput;
using platform::RenderMark;
using platform::ServerVolumeOf;

// ---- The arithmetic, without a server.

TEST(HeardMarksTest, TheMarkHeardIsTheLastOneThatEndsAtOrBeforeTheFrameHeard)
{
  // Each mark is filed under the frame count at which its buffer ends, here three buffers of 1024
  // frames. Until frame 1024 is reached no mark holds, so negative frames and 1023 give nothing.
  HeardMarks marks;
  marks.Given(1024, RenderMark{11, 0});
  marks.Given(2048, RenderMark{12, 0});
  marks.Given(3072, RenderMark{13, 5});
  struct Case {
    std::int64_t heard;
    std::optional<std::uint64_t> rendered;
  };
  // In order, as the time heard runs on; a look back (an interpolation that went back) changes nothing.
  const Case cases[] = {{-300, std::nullopt}, {0, std::nullopt}, {1023, std::nullopt}, {1024, 11U},
                        {3071, 12U},          {1500, 12U},       {3072, 13U},          {99999, 13U}};
  // All cases ask the same object, so their order matters: 1500 lies between the first two marks
  // and would give 11 on a fresh object, but after 3071 has been asked the answer stays 12.
  for (const Case& c : cases) {
    const std::optional<RenderMark> heard = marks.At(c.heard);
    // Fatal, because the comparison below dereferences c.rendered and relies on both being set or
    // unset together.
    ASSERT_EQ(heard.has_value(), c.rendered.has_value()) << "heard " << c.heard;
    if (heard) {
      EXPECT_EQ(heard->rendered, *c.rendered) << "heard " << c.heard;
    }
  }
  // The newest mark given can be read even after it has been heard.
  EXPECT_EQ(marks.Last()->followed, 5U);
  marks.Clear();
  EXPECT_FALSE(marks.At(99999).has_value()) << "nothing given since the flush is heard";
}

TEST(HeardMarksTest, AMarkAtTheSameFrameSaysWhatHoldsThereAndTheOldestGoesWhenFull)
{
  HeardMarks marks;
  marks.Given(1024, RenderMark{1, 0});
  marks.Given(1024, RenderMark{2, 0}); // a song's end, taken without a frame
  marks.Given(2048, RenderMark{3, 0});
  EXPECT_EQ(marks.At(1024)->rendered, 2U);

  // One mark more than fits, mark i at frame i * 10. The mark pushed out is not lost: asking for
  // frame -1, before every mark, still yields mark 1, which now holds as the starting point.
  HeardMarks full;
  for (std::uint64_t i = 1; i <= HeardMarks::kMarks + 1; ++i)
    full.Given(i * 10, RenderMark{i, 0});
  ASSERT_TRUE(full.At(-1).has_value());
  EXPECT_EQ(full.At(-1)->rendered, 1U);
  EXPECT_EQ(full.At(10 * (HeardMarks::kMarks + 1))->rendered, HeardMarks::kMarks + 1);
}

TEST(HeardFramesTest, TheLatencyIsTakenOffWhatWasGivenOrAnUnderrunAdded)
{
  // The latency becomes frames at the given rate: 500000 us at 44100 is 22050 frames, taken off
  // what was written, or added when negative. The result may drop below zero: 1000 - 24000 =
  // -23000. In the last case 20 us is 0.88 of a frame, and the expected -1 rules out cutting the
  // fraction off towards zero.
  struct Case {
    std::uint64_t written;
    std::uint64_t latencyUsec;
    bool negative;
    int rate;
    std::int64_t heard;
  };
  const Case cases[] = {
      {44100, 0, false, 44100, 44100},      {44100, 500000, false, 44100, 22050},  {44100, 500000, true, 44100, 66150},
      {1000, 500000, false, 48000, -23000}, {96000, 1000000, false, 48000, 48000}, {0, 20, false, 44100, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeardFrames(c.written, c.latencyUsec, c.negative, c.rate), c.heard)
        << c.written << " frames given, " << c.latencyUsec << " us to come";
}

TEST(ServerVolumeTest, TheGainsBecomeTheChannelsVolumesOnTheServersScale)
{
  struct Case {
    float left;
    float right;
  };
  const Case cases[] = {{1.0F, 1.0F}, {0.5F, 0.25F}, {0.1F, 1.0F}, {1.0F, 0.001F}};
  for (const Case& c : cases) {
    const platform::ServerVolume volume = ServerVolumeOf(c.left, c.right);
    // The server's scale is cubic, so the value is converted back to a linear gain before
    // comparing. The tolerance is relative because the scale has whole steps: 0.001 lands near
    // step 6554 of 65536, an error of about 0.02 percent.
    EXPECT_NEAR(pa_sw_volume_to_linear(volume.left), c.left, 1e-3 * c.left) << c.left;
    EXPECT_NEAR(pa_sw_volume_to_linear(volume.right), c.right, 1e-3 * c.right) << c.right;
  }
  // Full gain and zero must hit the server's constants exactly, with no rounding tolerance.
  EXPECT_EQ(ServerVolumeOf(1.0F, 1.0F).left, PA_VOLUME_NORM);
  const platform::ServerVolume muted = ServerVolumeOf(0.0F, 0.0F);
  EXPECT_EQ(muted.left, PA_VOLUME_MUTED);
  EXPECT_EQ(muted.right, PA_VOLUME_MUTED);
}

TEST(PulseAudioOutputChoice, OnlyAnUnsetDriverOrOneOfTheSoundServersLeavesTheChoiceToThePlayer)
{
  struct Case {
    const char* driver; // nullptr: unset
    bool wanted;
  };
  const Case cases[] = {{nullptr, true}, {"", true},       {"pulseaudio", true}, {"pipewire", true},
                        {"disk", false}, {"dummy", false}, {"alsa", false}};
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // Copied because the setenv calls below may overwrite or free the text that getenv points to;
  // after the loop the old pointer is only compared with nullptr. The checks in the loop are
  // non-fatal, so the restore at the end is reached.
  const std::string saved = before != nullptr ? before : "";
  for (const Case& c : cases) {
    if (c.driver == nullptr)
      unsetenv("SDL_AUDIODRIVER");
    else
      setenv("SDL_AUDIODRIVER", c.driver, 1);
    EXPECT_EQ(PulseAudioOutput::Wanted(), c.wanted) << (c.driver != nullptr ? c.driver : "(unset)");
  }
  if (before != nullptr)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

// ---- On a real server.

constexpr int kRate = 44100;

/** The tap's copy of everything, as long as the test needs. */
class Tap final : public platform::RenderedAudioSink {
public:
  void Rendered(const float* frames, std::size_t count, int /*rate*/) noexcept override
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The count is in frames and each frame holds two floats, hence twice the count.
    m_samples.insert(m_samples.end(), frames, frames + count * 2);
  }
  /** The samples from the first sound to the last. */
  std::vector<float> Sound() const
  {
    // One lock covers both searches and the copy, since an insert in between could move the
    // samples and invalidate the iterators.
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto first = std::find_if(m_samples.begin(), m_samples.end(), [](float s) { return s != 0.0F; });
    // The base of the reverse iterator is one past the last non-zero sample. If all samples are
    // zero, first is the end and last is the beginning, so the test below returns an empty vector.
    const auto last = std::find_if(m_samples.rbegin(), m_samples.rend(), [](float s) { return s != 0.0F; }).base();
    if (first >= last)
      return {};
    // Whole frames.
    const auto from = (first - m_samples.begin()) / 2 * 2;
    // The start is rounded down and the end up to a frame boundary, so a channel that crosses zero
    // does not split a frame: sound in samples 5 to 8 gives the range 4 to 10, which is frames 2
    // to 4.
    const auto to = (last - m_samples.begin() + 1) / 2 * 2;
    return std::vector<float>(m_samples.begin() + from, m_samples.begin() + to);
  }

private:
  mutable std::mutex m_mutex;
  std::vector<float> m_samples;
};

/** How much of a mono window is a tone of `hertz`, by its power there against all of its power (1: nothing else). */
double ToneShare(const std::vector<float>& samples, double hertz)
{
  // The phase advance per sample. Correlating with both cosine and sine makes the result
  // independent of where in its cycle the tone starts.
  const double w = 2.0 * M_PI * hertz / kRate;
  double re = 0.0;
  double im = 0.0;
  double power = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    re += samples[i] * std::cos(w * double(i));
    im += samples[i] * std::sin(w * double(i));
    power += double(samples[i]) * samples[i];
  }
  if (power <= 0.0)
    return 0.0;
  // For a pure tone of amplitude A over N samples, re * re + im * im is about (A * N / 2) squared
  // and the power about N * A * A / 2, so the factor 2 brings the share to 1.
  return 2.0 * (re * re + im * im) / (double(samples.size()) * power);
}

/** The lines of the program's own in what it wrote on standard error. */
std::size_t Told(const std::string& said)
{
  std::size_t lines = 0;
  // The first match may stand at the very start of the text, where no newline precedes it; each
  // later one must follow a newline. "tunzel: a\ntunzel: b" matches at 0 and at 9 and counts 2.
  for (std::size_t at = said.find("tunzel: "); at != std::string::npos; at = said.find("\ntunzel: ", at + 1))
    ++lines;
  return lines;
}

double RmsDb(const std::vector<float>& samples)
{
  double sum = 0.0;
  for (const float s : samples)
    sum += double(s) * s;
  // An empty window is divided by 1, and the floor of 1e-30 keeps the logarithm finite, so both an
  // empty and an all-zero window give -300 dB.
  return 10.0 * std::log10(std::max(sum / double(std::max<std::size_t>(samples.size(), 1)), 1e-30));
}

bool Silence(const std::vector<float>& samples)
{
  // An empty window does not count as silence, although all_of alone would accept it: a recording
  // that holds nothing proves nothing.
  return !samples.empty() && std::all_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) < 1e-4F; });
}

class PulseServer : public Mpg123PlayerTest {
protected:
  void SetUp() override
  {
    Mpg123PlayerTest::SetUp();
    const QString server = testdaemon::FindProgram(QStringLiteral("pulseaudio"));
    const QString recorder = testdaemon::FindProgram(QStringLiteral("parec"));
    // Skipping leaves SetUp before either process is started; TearDown still runs and finds both
    // not running.
    if (server.isEmpty() || recorder.isEmpty())
      GTEST_SKIP() << "pulseaudio or parec is not installed (scripts/setup installs them)";
    EnsureCoreApplication();
    const QString home = m_dir.filePath(QStringLiteral("pulse-home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/run")));
    m_socket = m_dir.filePath(QStringLiteral("pulse-native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("pulseaudio.log")));
    // Kept in the foreground, the server stays a child that the tests can kill. It loads no
    // default script, only the two modules named here, and does not exit when idle. The sink's
    // rate equals kRate, so the songs need no resampling.
    m_server.start(server,
                   {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-null-sink sink_name=tunzel_test rate=44100"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
    ASSERT_TRUE(m_server.waitForStarted(10000)) << m_server.errorString().toStdString();
    // A started process does not yet mean a reachable server, so the wait looks for the socket's
    // file.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(m_socket) || m_server.state() != QProcess::Running; }, 5ms));
    ASSERT_EQ(m_server.state(), QProcess::Running) << "pulseaudio ended";
    setenv("PULSE_SERVER", ("unix:" + m_socket.toStdString()).c_str(), 1);
    // The base fixture chose the disk driver, with which PulseAudioOutput::Wanted() is false. This
    // and PULSE_SERVER must be settled before the first call of Player(), which creates the
    // player.
    unsetenv("SDL_AUDIODRIVER");

    // The monitor of the null sink, mono, as floats: what the server plays.
    m_heard = m_dir.filePath(QStringLiteral("heard.f32")).toStdString();
    m_recorder.setStandardOutputFile(QString::fromStdString(m_heard));
    m_recorder.start(recorder, {QStringLiteral("--server=unix:") + m_socket, QStringLiteral("-d"),
                                QStringLiteral("tunzel_test.monitor"), QStringLiteral("--raw"),
                                QStringLiteral("--format=float32le"), QStringLiteral("--rate=44100"),
                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(m_recorder.waitForStarted(10000));
    // Waiting for the first samples makes sure that the recording is running before a test plays
    // anything.
    ASSERT_TRUE(WaitFor([&] { return HeardFrames() > 0; }, 5ms)) << "parec records nothing";
  }

  void TearDown() override
  {
    // The player goes while its server still runs; otherwise ending the server would set off the
    // fallback that one of the tests stages on purpose.
    m_player.reset();
    for (QProcess* process : {&m_recorder, &m_server}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
    unsetenv("PULSE_SERVER");
    Mpg123PlayerTest::TearDown();
  }

  // Inside this class the name hides platform::HeardFrames. The recording is mono, so one float is
  // one frame; a file that cannot be measured counts as empty.
  std::size_t HeardFrames() const
  {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(m_heard, error);
    return error ? 0 : std::size_t(bytes / sizeof(float));
  }

  /** The last `frames` frames that the monitor recorded (fewer at the start). */
  std::vector<float> LastHeard(std::size_t frames = 4410) const
  {
    const Signal signal = ReadSignal(m_heard, 1);
    const std::size_t from = signal.samples.size() > frames ? signal.samples.size() - frames : 0;
    return std::vector<float>(signal.samples.begin() + std::ptrdiff_t(from), signal.samples.end());
  }

  /** Runs the player's loop until the monitor's last tenth of a second satisfies `what`. */
  bool AwaitHeard(const std::function<bool(const std::vector<float>&)>& what)
  {
    // Await uses m_loop, which Player() creates, so a test must have called Player() before this.
    return Await([&] { return what(LastHeard()); });
  }

  // The songs are sines at half scale, about -9 dB RMS, so even 20 dB down they remain just above
  // the limit at about -29 dB. The default window of 4410 frames holds exactly 44 cycles of 440
  // Hz.
  static bool Tone(const std::vector<float>& window) { return RmsDb(window) > -30.0 && ToneShare(window, 440) > 0.8; }

  QString m_socket;
  std::string m_heard;
  QProcess m_server;
  QProcess m_recorder;
};

TEST_F(PulseServer, ThePlayerIsHeardThereAndPauseVolumeAndStopAreHeardAsTheyAreGiven)
{
  Song song;
  // A minute of tone, so that the song does not end during the steps below.
  MakeSong(QStringLiteral("tone"), kRate, 2, {"60", "sine", "440"}, song);
  Mpg123Player& player = Player();
  EXPECT_FALSE(player.Silent());
  ASSERT_TRUE(player.Open(song.mp3));
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone)) << "no 440 Hz on the sink; last level " << RmsDb(LastHeard());
  const double loud = RmsDb(LastHeard());

  player.Pause();
  ASSERT_TRUE(AwaitHeard(&Silence)) << "still heard after Pause";
  const double pausedAt = player.CurrentPosition();
  EXPECT_EQ(player.PlayState(), MediaPlayer::kPaused);
  EXPECT_GT(pausedAt, 0.0);

  player.Play();
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone)) << "not heard again after Play";
  EXPECT_GE(player.CurrentPosition(), pausedAt);

  player.SetVolume(-2000);
  // The volume is in hundredths of a decibel, so -2000 is 20 dB less, checked with 3 dB of room
  // either way. The share of the tone shows that what remains is the song and not noise.
  ASSERT_TRUE(AwaitHeard([&](const std::vector<float>& window) {
    const double drop = loud - RmsDb(window);
    return drop > 17.0 && drop < 23.0 && ToneShare(window, 440) > 0.8;
  })) << "20 dB less not heard; level "
      << RmsDb(LastHeard()) << " against " << loud;

  player.SetMute(true);
  ASSERT_TRUE(AwaitHeard(&Silence)) << "heard while muted";
  // Muting silences the sink without pausing: the player still reports that it plays.
  EXPECT_EQ(player.PlayState(), MediaPlayer::kPlaying);
  player.SetMute(false);
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone));

  player.Stop();
  ASSERT_TRUE(AwaitHeard(&Silence)) << "still heard after Stop";
  EXPECT_EQ(player.CurrentPosition(), 0.0);
}

TEST_F(PulseServer, ASongPlaysToItsEndAndTheNextOpenIsHeardFromItsStart)
{
  Song first;
  Song second;
  MakeSong(QStringLiteral("first"), kRate, 2, {"1.5", "sine", "440"}, first);
  MakeSong(QStringLiteral("second"), kRate, 2, {"30", "sine", "440"}, second);
  Mpg123Player& player = Player();
  ASSERT_TRUE(player.Open(first.mp3));
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone));
  ASSERT_TRUE(Await([&] { return player.PlayState() == MediaPlayer::kStopped; })) << "the end never came";
  // The end is the end heard: the song was heard to its last frames, and its position is its length.
  EXPECT_NEAR(player.CurrentPosition(), player.Duration(), 0.05);
  // Both songs are the same 440 Hz tone, so the first must have died away before a tone can prove
  // that the second one is heard.
  ASSERT_TRUE(AwaitHeard(&Silence));

  ASSERT_TRUE(player.Open(second.mp3));
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone));
  player.SetCurrentPosition(20.0);
  ASSERT_TRUE(Await([&] { return player.CurrentPosition() >= 20.0; }));
  EXPECT_LT(player.CurrentPosition(), 25.0);
}

TEST_F(PulseServer, TheNextSongIsToldOpenedOnceItIsHeardNotWhenItIsQueued)
{
  Song first;
  Song second;
  MakeSong(QStringLiteral("first"), kRate, 2, {"2", "sine", "440"}, first);
  MakeSong(QStringLiteral("second"), kRate, 2, {"20", "sine", "440"}, second);
  Mpg123Player& player = Player();
  bool followed = false;
  bool ended = false;
  double positionThen = -1.0;
  // Declared after the variables its handler captures by reference, so it is destroyed before
  // them. The position is read inside the handler, at the moment of the event, because it would
  // have moved on by the time Await returns.
  const platform::Subscription subscription = player.Subscribe([&](const PlayerEvent& event) {
    if (event.kind == PlayerEvent::Kind::Ended)
      ended = true;
    if (event.kind == PlayerEvent::Kind::Opened && event.followed) {
      followed = true;
      positionThen = player.CurrentPosition();
    }
  });
  ASSERT_TRUE(player.Open(first.mp3));
  ASSERT_TRUE(player.SetNext(second.mp3));
  ASSERT_TRUE(Await([&] { return followed; })) << "the next song was never told";
  EXPECT_FALSE(ended);
  // Told when heard: the second song is at its very start, not half a second into what was queued,
  // nor still at the first one's end.
  EXPECT_GE(positionThen, 0.0);
  // The first song lasts 2 seconds, so a position still counted in it would be near 2 and fail
  // this bound.
  EXPECT_LT(positionThen, 1.0);
  EXPECT_EQ(player.PlayState(), MediaPlayer::kPlaying);
  EXPECT_GT(player.Duration(), 19.0);
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone));
}

TEST_F(PulseServer, TheTapGetsWhatSdlsPathGivesItGainsIncluded)
{
  Song song;
  // The left channel sweeps and the right holds 300 Hz; with the balance set as well, swapped
  // channels or a missing gain would change the samples.
  MakeSong(QStringLiteral("sweep"), kRate, 2, {"2", "sine", "200-2000", "sine", "300"}, song);
  const auto play = [&](Mpg123Player& player) {
    Tap tap;
    // Set before Open so that the tap gets the song from its first sample, and taken away before
    // the return because the tap is local to this call.
    player.SetRenderedSink(&tap);
    player.SetVolume(-600);
    player.SetBalance(-450);
    EXPECT_TRUE(player.Open(song.mp3));
    EXPECT_TRUE(Await([&] { return player.PlayState() == MediaPlayer::kStopped; }));
    player.SetRenderedSink(nullptr);
    return tap.Sound();
  };
  const std::vector<float> onServer = play(Player());
  ASSERT_TRUE(AwaitHeard(&Silence));
  // With the old player gone, the next Player() call creates a new one, and a new loop, under the
  // driver set below.
  m_player.reset();

  setenv("SDL_AUDIODRIVER", "disk", 1);
  const std::vector<float> onSdl = play(Player());
  // Also keeps two empty recordings from passing as equal. Silence around the song is already
  // trimmed, so the exact comparison below does not depend on how much of it each output rendered.
  ASSERT_GT(onSdl.size(), song.Frames()); // two channels of nearly every frame
  ASSERT_EQ(onServer.size(), onSdl.size());
  EXPECT_TRUE(onServer == onSdl) << "the tap's samples differ between the outputs";
}

TEST_F(PulseServer, AServerThatGoesAwaySaysSoOnceAndTheSongPlaysOnThroughSdl)
{
  Song song;
  MakeSong(QStringLiteral("long"), kRate, 2, {"4", "sine", "440"}, song);
  Mpg123Player& player = Player();
  ASSERT_TRUE(player.Open(song.mp3));
  ASSERT_TRUE(AwaitHeard(&PulseServer::Tone));
  // Where SDL goes on: its disk driver, so that what it plays can be seen.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  // Capturing starts only once the song is heard, so what is counted below was written after that
  // point.
  testing::internal::CaptureStderr();
  m_recorder.kill();
  m_server.kill();
  ASSERT_TRUE(m_server.waitForFinished(10000));
  ASSERT_TRUE(Await([&] { return player.PlayState() == MediaPlayer::kStopped; })) << "the song never ended";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Told(said), 1U) << said;
  EXPECT_NE(said.find("tunzel: player: the sound server's"), std::string::npos) << said;
  EXPECT_NE(said.find("playing on through SDL"), std::string::npos) << said;
  // This reads the file of SDL's disk driver, not the monitor's recording, which ended with its
  // recorder.
  EXPECT_NE(FirstSound(Recording(), 0), kNone) << "SDL played nothing of the rest";
  EXPECT_NEAR(player.CurrentPosition(), player.Duration(), 0.1);

  // And the next song plays on SDL from the start.
  ASSERT_TRUE(player.Open(song.mp3));
  EXPECT_GT(player.Duration(), 3.9);
}

TEST_F(PulseServer, NoServerAnsweringMeansSdlQuietly)
{
  // Killed before the player exists, so its first attempt finds nobody at the socket that
  // PULSE_SERVER still names.
  m_server.kill();
  ASSERT_TRUE(m_server.waitForFinished(10000));
  Song song;
  MakeSong(QStringLiteral("short"), kRate, 2, {"0.5", "sine", "440"}, song);
  testing::internal::CaptureStderr();
  Mpg123Player& player = Player();
  ASSERT_TRUE(player.Open(song.mp3));
  // Kept in a variable and checked later, so that the captured text is collected even if the song
  // never ends.
  const bool ended = Await([&] { return player.PlayState() == MediaPlayer::kStopped; });
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended) << "the song never ended";
  EXPECT_EQ(said.find("sound server"), std::string::npos) << said;
}

} // namespace
} // namespace playertest

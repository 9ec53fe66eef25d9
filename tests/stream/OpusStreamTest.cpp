// tunzel streaming Ogg Opus to a real icecast2 on loopback, heard by the players listeners use:
// ffmpeg decodes the mount as it comes, ffprobe and mpv read its title from the stream.

#include "stream/IcecastServer.h"
#include "stream/Listener.h"
#include "support/Console.h"
#include "support/QtApplication.h"
#include "support/RunningConsole.h"
#include "support/TestDaemon.h"
#include "support/Tone.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const QString kMount = QStringLiteral("/tunzel.opus");
const QString kPassword = QStringLiteral("source-secret");
constexpr int kPatienceMs = 60000;

/**
 * ffmpeg as a listener: it tunes in to the mount and decodes `seconds` of it as they come, to
 * stereo floats at 48 kHz on its standard output, of which the left channel is kept.
 */
class FfmpegListener {
public:
  FfmpegListener(const QString& url, double seconds)
  {
    m_process.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-i"), url, QStringLiteral("-t"), QString::number(seconds),
                     QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2"),
                     QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
  }
  ~FfmpegListener()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(kPatienceMs);
    }
  }
  FfmpegListener(const FfmpegListener&) = delete;
  FfmpegListener& operator=(const FfmpegListener&) = delete;

  /** Waits, generously, until ffmpeg has given `seconds` of audio, or has ended; whether it gave them. */
  bool HeardFor(double seconds)
  {
    const QDeadlineTimer deadline(kPatienceMs + static_cast<int>(seconds * 1000));
    while (m_heard.Seconds() < seconds && !deadline.hasExpired()) {
      if (m_process.state() == QProcess::NotRunning) {
        Read();
        break;
      }
      m_process.waitForReadyRead(100);
      Read();
    }
    return m_heard.Seconds() >= seconds;
  }
  /** Waits for ffmpeg to end after all it was asked to decode. */
  bool Ended()
  {
    const bool ended = m_process.waitForFinished(kPatienceMs);
    Read();
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
  }
  /** What it heard from `from` seconds on, `seconds` long. */
  Heard Part(double from, double seconds) const
  {
    Heard part;
    part.rate = m_heard.rate;
    part.channels = 1;
    const auto first = static_cast<std::size_t>(from * static_cast<double>(m_heard.rate));
    const auto count = static_cast<std::size_t>(seconds * static_cast<double>(m_heard.rate));
    if (first < m_heard.left.size())
      part.left.assign(m_heard.left.begin() + static_cast<std::ptrdiff_t>(first),
                       m_heard.left.begin() +
                           static_cast<std::ptrdiff_t>(std::min(first + count, m_heard.left.size())));
    return part;
  }
  double Seconds() const { return m_heard.Seconds(); }
  QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
  void Read()
  {
    m_bytes += m_process.readAllStandardOutput();
    constexpr qsizetype kFrame = 2 * sizeof(float);
    const qsizetype whole = m_bytes.size() / kFrame * kFrame;
    for (qsizetype at = 0; at < whole; at += kFrame) {
      float left = 0.0F;
      std::memcpy(&left, m_bytes.constData() + at, sizeof left);
      m_heard.left.push_back(left);
    }
    m_bytes.remove(0, whole);
  }

  QProcess m_process;
  QByteArray m_bytes;
  Heard m_heard{48000, 1, {}};
};

/** What a player reads as the stream's title from its Vorbis comments, as ffprobe shows it; empty when none. */
QString ProbedTitle(const QString& url)
{
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
               QStringLiteral("-show_entries"), QStringLiteral("stream_tags=title"), QStringLiteral("-of"),
               QStringLiteral("default=noprint_wrappers=1:nokey=1"), url});
  if (!probe.waitForFinished(kPatienceMs))
    probe.kill();
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

class OpusStreaming : public ::testing::Test {
protected:
  void SetUp() override
  {
    EnsureCoreApplication();
    for (const char* tool : {"ffmpeg", "ffprobe", "mpv"})
      ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
          << tool << " is missing (scripts/setup installs it)";
    music = console.Folder(QStringLiteral("music"));
    MakeTone(music + QStringLiteral("/tone440.mp3"), 60, 44100, 440);
    MakeTone(music + QStringLiteral("/tone1000 48k.mp3"), 60, 48000, 1000);
    passwordFile = console.Folder(QStringLiteral("secrets")) + QStringLiteral("/stream-password");
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPassword.toUtf8() + '\n');
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }

  QString Url() const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port).arg(kMount); }

  Console console;
  IcecastServer server;
  QString music;
  QString passwordFile;
};

// With --stream-codec opus the mount carries Ogg Opus at 48 kHz: ffmpeg hears the 44.1 kHz song
// at its pitch and level, and goes on hearing across a title change, which starts a new logical
// stream; ffprobe and mpv read each title from the stream's comments, and the station's name
// after ".stop". (icecast2 2.4.4 reads no title of an Opus mount: its status has none to show.)
TEST_F(OpusStreaming, FfmpegAndMpvHearTheSongAtPitchAndReadItsTitleFromTheStream)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  RunningConsole tunzel(
      console, {QStringLiteral("--stream"), QStringLiteral("icecast://127.0.0.1:%1%2").arg(server.port).arg(kMount),
                QStringLiteral("--stream-password-file"), passwordFile, QStringLiteral("--stream-codec"),
                QStringLiteral("opus"), QStringLiteral("--stream-bitrate"), QStringLiteral("96")});
  ASSERT_TRUE(tunzel.Started());
  tunzel.Say(QStringLiteral(".dir ") + music);
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("mp3 directory")));
  tunzel.Say(QStringLiteral(".play tone440"));
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("now playing")));
  // The server knows the codec once the stream's first pages have come.
  ASSERT_TRUE(Eventually([&] { return server.MountStatus(kMount).contains(QStringLiteral("subtype")); }))
      << tunzel.Said().toStdString() << server.Log().toStdString();
  const QJsonObject status = server.MountStatus(kMount);
  EXPECT_EQ(status.value(QStringLiteral("subtype")).toString(), u"Opus");
  EXPECT_EQ(status.value(QStringLiteral("samplerate")).toInt(), 48000);
  EXPECT_EQ(status.value(QStringLiteral("bitrate")).toInt(), 96);
  EXPECT_EQ(status.value(QStringLiteral("server_name")).toString(), u"tunzel");
  EXPECT_EQ(ProbedTitle(Url()), u"tone440");

  FfmpegListener listener(Url(), 14.0);
  ASSERT_TRUE(listener.HeardFor(4.0)) << listener.Errors().toStdString() << server.Log().toStdString();
  const Heard tone = listener.Part(1.0, 3.0);
  EXPECT_NEAR(tone.Frequency(), 440.0, 0.5);
  EXPECT_NEAR(tone.Rms(), 0.5 / std::sqrt(2.0), 0.05);

  // A new title: a new logical stream, which the listener that stays decodes on.
  tunzel.Say(QStringLiteral(".play tone1000"));
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("now playing")));
  const double changedAt = listener.Seconds();
  EXPECT_TRUE(Eventually([&] { return ProbedTitle(Url()) == u"tone1000 48k"; })) << ProbedTitle(Url()).toStdString();
  ASSERT_TRUE(listener.Ended()) << listener.Errors().toStdString();
  EXPECT_GE(listener.Seconds(), 14.0 - 0.05) << "the listener stopped hearing at the new title";
  ASSERT_GT(listener.Seconds() - changedAt, 5.0);
  EXPECT_NEAR(listener.Part(listener.Seconds() - 3.0, 3.0).Frequency(), 1000.0, 1.0);

  // mpv plays the stream and shows its title.
  QProcess mpv;
  mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
                                    QStringLiteral("--ao=null"), QStringLiteral("--length=2"), Url()});
  ASSERT_TRUE(mpv.waitForFinished(kPatienceMs));
  const QString played = QString::fromUtf8(mpv.readAllStandardOutput() + mpv.readAllStandardError());
  EXPECT_EQ(mpv.exitCode(), 0) << played.toStdString();
  EXPECT_TRUE(played.contains(QStringLiteral("opus 2ch 48000Hz"))) << played.toStdString();
  EXPECT_TRUE(played.contains(QStringLiteral("Title: tone1000 48k"))) << played.toStdString();

  tunzel.Say(QStringLiteral(".stop"));
  ASSERT_TRUE(tunzel.WaitForReply(QStringLiteral("player stopped")));
  EXPECT_TRUE(Eventually([&] { return ProbedTitle(Url()) == u"tunzel"; })) << ProbedTitle(Url()).toStdString();

  tunzel.Say(QStringLiteral(".exit"));
  tunzel.Say(QStringLiteral(".yes"));
  ASSERT_TRUE(tunzel.WaitForEnd());
  EXPECT_EQ(tunzel.exitCode, 0) << tunzel.err.toStdString();
  // No title requests: Icecast takes none for an Ogg mount, and nothing says it failed.
  EXPECT_FALSE(tunzel.err.contains(QStringLiteral("title"))) << tunzel.err.toStdString();
  EXPECT_EQ(tunzel.err.count(QStringLiteral("streaming to icecast://127.0.0.1")), 1) << tunzel.err.toStdString();
}

// The settings file chooses the codec and its bit rate as the command line does, and a codec it
// names that tunzel does not know is refused before anything starts.
TEST_F(OpusStreaming, TheSettingsChooseTheCodecAndAnUnknownOneIsRefused)
{
  ASSERT_TRUE(server.Start()) << server.error.toStdString();
  const QStringList arguments{QStringLiteral("--stream"),
                              QStringLiteral("icecast://127.0.0.1:%1%2").arg(server.port).arg(kMount),
                              QStringLiteral("--stream-password-file"), passwordFile};
  const auto settle = [](const Console& home, const QByteArray& settings) {
    QFile ini(home.Folder(QStringLiteral("config/tunzel")) + QStringLiteral("/tunzel.ini"));
    return ini.open(QIODevice::WriteOnly) && ini.write(settings) == settings.size();
  };
  {
    Console refused;
    ASSERT_TRUE(settle(refused, "stream-codec=aac\n"));
    refused.Run({QStringLiteral(".listen")}, arguments);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("stream-codec 'aac': mp3 or opus"))) << refused.err.toStdString();
  }
  Console home;
  ASSERT_TRUE(settle(home, "stream-codec=opus\nstream-bitrate=64\n"));
  RunningConsole tunzel(home, arguments);
  ASSERT_TRUE(tunzel.Started());
  ASSERT_TRUE(Eventually([&] { return server.MountStatus(kMount).contains(QStringLiteral("subtype")); }))
      << tunzel.Said().toStdString();
  const QJsonObject status = server.MountStatus(kMount);
  EXPECT_EQ(status.value(QStringLiteral("subtype")).toString(), u"Opus");
  EXPECT_EQ(status.value(QStringLiteral("bitrate")).toInt(), 64);
  // Nothing plays: the station's name is the stream's title.
  EXPECT_EQ(ProbedTitle(Url()), u"tunzel");
  tunzel.Signal(SIGTERM);
  EXPECT_TRUE(tunzel.WaitForEnd());
}

} // namespace

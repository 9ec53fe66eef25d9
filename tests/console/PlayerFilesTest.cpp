// The real program against files that could hold it up: a named pipe put where a song was listed,
// and a very long song. Lines are typed while it runs, as a person would, and the test watches when
// the answers come.

#include "support/Console.h"
#include "support/RunProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

const QString kReply = QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A ");
const QString kCount = kReply + QStringLiteral("total mp3s \u203A ");

/** tunzel in its console, fed line by line; every output line is kept with the time it came. */
class LiveConsole {
public:
  explicit LiveConsole(const Console& home)
  {
    m_process.setProcessEnvironment(home.environment);
    m_process.start(QStringLiteral(TUNZEL_BINARY), {QStringLiteral("--console"), QStringLiteral("--raw")});
    m_process.waitForStarted(30000);
    m_clock.start();
  }
  ~LiveConsole()
  {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000))
      m_process.kill();
    m_process.waitForFinished(10000);
  }
  LiveConsole(const LiveConsole&) = delete;
  LiveConsole& operator=(const LiveConsole&) = delete;

  void Type(const QString& line) { m_process.write((line + u'\n').toUtf8()); }
  double Now() const { return double(m_clock.nsecsElapsed()) / 1e9; }

  /** Waits (generously) for a line that starts with `start`, from line `from` on; its index or -1. */
  int WaitFor(const QString& start, int from = 0)
  {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      for (int i = from; i < m_lines.size(); ++i)
        if (m_lines[i].startsWith(start))
          return i;
      if (waited.elapsed() > 60000 || m_process.state() == QProcess::NotRunning)
        return -1;
      if (m_process.waitForReadyRead(100)) {
        m_buffer += m_process.readAllStandardOutput();
        for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0; m_buffer.remove(0, end + 1)) {
          m_lines << QString::fromUtf8(m_buffer.left(end));
          m_times << Now();
        }
      }
    }
  }
  double TimeOf(int line) const { return m_times.at(line); }
  const QStringList& Lines() const { return m_lines; }

private:
  QProcess m_process;
  QElapsedTimer m_clock;
  QByteArray m_buffer;
  QStringList m_lines;
  QList<double> m_times;
};

/** Makes a short MP3 at 8 kbit/s, 8 kHz mono, into `mp3`. */
void MakeLowRateSong(const QString& folder, const QString& mp3, const char* seconds)
{
  const std::string wav = (folder + QStringLiteral("/tone.wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-n", "-r", "8000", "-c", "1", wav, "synth", seconds, "sine", "300", "vol", "0.5"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", "-b", "8", wav, mp3.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

// Each command that opens a song, on a pipe that took the place of a listed song: it is answered,
// and so is a .count typed right after it.
TEST(PlayerFiles, APipeSwappedInAfterTheListingHoldsNothingUp)
{
  for (const char* command : {".play song", ".loop song", ".rnd song"}) {
    SCOPED_TRACE(command);
    Console home;
    const QString music = home.Folder(QStringLiteral("Music"));
    const QString song = music + QStringLiteral("/song.mp3");
    ASSERT_NO_FATAL_FAILURE(MakeLowRateSong(music, song, "1"));
    LiveConsole console(home);
    console.Type(QStringLiteral(".dir ") + music);
    ASSERT_GE(console.WaitFor(kReply + QStringLiteral("mp3 directory")), 0);
    ASSERT_TRUE(QFile::remove(song));
    ASSERT_EQ(::mkfifo(QFile::encodeName(song).constData(), 0600), 0);

    const int before = console.Lines().size();
    const double typed = console.Now();
    console.Type(QString::fromUtf8(command));
    console.Type(QStringLiteral("/during .count"));
    const int count = console.WaitFor(kCount, before);
    ASSERT_GE(count, 0) << "no answer to .count";
    EXPECT_LT(console.TimeOf(count) - typed, 2.0);
    const int refused = console.WaitFor(kReply + QStringLiteral("error \u203A <b>song</b>"), before);
    EXPECT_GE(refused, 0) << console.Lines().join(u'\n').toStdString();
  }
}

TEST(PlayerFiles, AVeryLongSongOpensWhileTheRoomIsAnswered)
{
  Console home;
  const QString music = home.Folder(QStringLiteral("Music"));
  // 200 MB of valid 8 kbit/s frames: a piece of about a megabyte, over and over.
  const QString piece = music + QStringLiteral("/piece.mp3.part");
  ASSERT_NO_FATAL_FAILURE(MakeLowRateSong(music, piece, "1000"));
  QFile in(piece);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray frames = in.readAll();
  in.close();
  QFile::remove(piece);
  ASSERT_GT(frames.size(), 500000);
  QFile big(music + QStringLiteral("/big.mp3"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  while (big.size() < 200LL * 1000 * 1000)
    ASSERT_EQ(big.write(frames), frames.size());
  big.close();

  {
    LiveConsole console(home);
    console.Type(QStringLiteral(".dir ") + music);
    ASSERT_GE(console.WaitFor(kReply + QStringLiteral("mp3 directory")), 0);
    const int before = console.Lines().size();
    console.Type(QStringLiteral(".play big"));
    const double typed = console.Now();
    QThread::msleep(300);
    console.Type(QStringLiteral("/during .count"));
    const int count = console.WaitFor(kCount, before);
    const int playing = console.WaitFor(kReply + QStringLiteral("now playing \u203A big ["), before);
    ASSERT_GE(count, 0);
    ASSERT_GE(playing, 0) << console.Lines().join(u'\n').toStdString();
    EXPECT_LT(count, playing) << "the .count waited for the song to open";
    EXPECT_LT(console.TimeOf(count) - typed, 2.0);
  }
  QFile::remove(big.fileName());
}

// The queue in the real program: the queued song follows the one that plays when it ends, and is
// announced then, not when it was queued.
TEST(PlayerFiles, AQueuedSongFollowsAndIsAnnouncedWhenItIsHeard)
{
  Console home;
  const QString music = home.Folder(QStringLiteral("Music"));
  ASSERT_NO_FATAL_FAILURE(MakeLowRateSong(music, music + QStringLiteral("/first.mp3"), "2"));
  ASSERT_NO_FATAL_FAILURE(MakeLowRateSong(music, music + QStringLiteral("/second.mp3"), "1"));
  LiveConsole console(home);
  console.Type(QStringLiteral(".dir ") + music);
  ASSERT_GE(console.WaitFor(kReply + QStringLiteral("mp3 directory")), 0);
  const int before = console.Lines().size();
  console.Type(QStringLiteral(".play first"));
  const int first = console.WaitFor(kReply + QStringLiteral("now playing \u203A first [00:02]"), before);
  console.Type(QStringLiteral(".queue second"));
  const int queued =
      console.WaitFor(kReply + QStringLiteral("queued \u203A second [00:01] \u00B7 1 in the queue"), before);
  const int second = console.WaitFor(kReply + QStringLiteral("now playing \u203A second [00:01]"), before);
  ASSERT_GE(first, 0) << console.Lines().join(u'\n').toStdString();
  ASSERT_GE(queued, 0) << console.Lines().join(u'\n').toStdString();
  ASSERT_GE(second, 0) << console.Lines().join(u'\n').toStdString();
  EXPECT_LT(queued, second);
  // "first" was announced a second after it started and plays two: the next one is heard a second later.
  EXPECT_GT(console.TimeOf(second) - console.TimeOf(first), 0.5);
  console.Type(QStringLiteral(".queue"));
  EXPECT_GE(console.WaitFor(kReply + QStringLiteral("queue \u203A empty"), second), 0);
}

} // namespace

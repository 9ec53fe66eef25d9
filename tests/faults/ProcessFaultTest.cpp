// The whole program under faults that only a process meets: no sound device, a settings folder
// that cannot be made, a lock left behind by a killed run, a termination signal in the middle of a
// listing, a standard input that is closed from the start, and a megabyte typed at the console.

#include "support/Console.h"
#include "support/RunningConsole.h"
#include "support/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

/** A real MP3 of `seconds` of a tone, made with sox and lame. */
void MakeSong(const QString& path, const char* seconds)
{
  // The tone goes first to a temporary file beside the target, "beep.mp3.wav" for "beep.mp3",
  // which lame encodes and the last step deletes. A failed ASSERT returns from this helper only,
  // so the caller wraps the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  const std::string wav = (path + QStringLiteral(".wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-q", "-n", "-r", "44100", "-c", "2", wav, "synth", seconds, "sine", "440"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", wav, path.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

// Makes zero-length files numbered from 1 and padded to two digits, "song 01.mp3" to "song 20.mp3"
// for a count of 20, so name order is also number order up to 99. Each temporary QFile closes at
// the end of its statement.
void MakeEmptyFiles(const QString& dir, int count)
{
  for (int i = 1; i <= count; ++i)
    ASSERT_TRUE(QFile(dir + QStringLiteral("/song %1.mp3").arg(i, 2, 10, QChar(u'0'))).open(QIODevice::WriteOnly));
}

// ErrorLines drops each line containing this text, so the tests can count the remaining lines
// exactly.
const QString kNoDirectoryYet = QStringLiteral("no MP3 directory is set yet");

/** Standard error's lines, less the hint every first run gives. */
QStringList ErrorLines(const QString& err)
{
  // Skipping empty parts matters for the counts: the line break that ends the last message would
  // otherwise add an empty line.
  QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
  lines.removeIf([](const QString& line) { return line.contains(kNoDirectoryYet); });
  return lines;
}

// Asks SDL for the ALSA driver, which cannot open where there is no sound device, and expects the
// song to be announced all the same.
TEST(NoAudioDevice, TheSongPlaysOnTheDummyDriverAndOneLineSaysSo)
{
  Console console;
  console.environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("alsa"));
  const QString music = console.Folder(QStringLiteral("Music"));
  ASSERT_NO_FATAL_FAILURE(MakeSong(music + QStringLiteral("/beep.mp3"), "1"));
  // The song lasts one second, so the wait of 1.5 lets it end before it is played again. The
  // second play shows that the fallback is reported once, not once per song.
  console.Run({QStringLiteral(".dir ") + music, QStringLiteral(".play beep"), QStringLiteral("/wait 1.5"),
               QStringLiteral(".play beep")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  const QStringList errors = ErrorLines(console.err);
  ASSERT_EQ(errors.size(), 1) << console.err.toStdString();
  EXPECT_THAT(errors.first().toStdString(), HasSubstr("dummy"));
  EXPECT_THAT(console.out,
              Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A now playing \u203A beep [00:01]")));
}

// Puts the configuration folder below a regular file, so making it fails whatever the permissions
// are. The list must still work in memory while the stored directory stays empty.
TEST(SettingsFolder, ThatCannotBeMadeLeavesTheProgramRunningAndSaysWhyOnce)
{
  // Even the superuser cannot make a folder inside a file.
  Console console;
  const QString blocked = console.Folder(QStringLiteral("home")) + QStringLiteral("/blocked");
  ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
  console.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), blocked + QStringLiteral("/config"));
  const QString music = console.Folder(QStringLiteral("Music"));
  MakeEmptyFiles(music, 2);

  // The directory is set twice, so saving fails twice, yet a single error line is expected below.
  console.Run({QStringLiteral(".dir ") + music, QStringLiteral(".count"), QStringLiteral(".dir ") + music,
               QStringLiteral(".curdir")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  // The list follows the new directory; the store holds nothing, and the replies say what it holds.
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A mp3 directory \u203A ")));
  // The count is 2 although both files are empty: the listing does not need playable content.
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A total mp3s \u203A 2")));
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A dir \u203A ")));
  const QStringList errors = ErrorLines(console.err);
  ASSERT_EQ(errors.size(), 1) << console.err.toStdString();
  EXPECT_THAT(errors.first().toStdString(), HasSubstr((blocked + QStringLiteral("/config")).toStdString()));
}

TEST(InstanceLock, LeftByAKilledRunIsTakenOver)
{
  Console console;
  const QString lock = console.Folder(QStringLiteral("runtime")) + QStringLiteral("/tunzel.lock");
  {
    // The inner scope destroys the first run's object before the lock is examined and the second
    // run starts.
    RunningConsole first(console);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForReply(QStringLiteral("< a href=")));
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitForEnd());
    // QProcess reports death by a signal as CrashExit, which confirms that the program had no
    // orderly end.
    EXPECT_EQ(first.exitStatus, QProcess::CrashExit);
  }
  ASSERT_TRUE(QFile::exists(lock)); // the killed run had no chance to remove it

  console.Run({QStringLiteral(".count")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A total mp3s \u203A 0")));
  // The second run must both take over the stale lock and remove it when it ends normally.
  EXPECT_FALSE(QFile::exists(lock));
}

// A second console start finds the lock before it signs on anywhere: the chat network never sees
// it, and standard error says why it ends.
TEST(InstanceLock, ASecondConsoleStartSaysSoAndSignsOnNowhere)
{
  // A local listener stands in for the chat network. Port 0 lets the system choose a free port,
  // which is then passed to --irc.
  QTcpServer network;
  ASSERT_TRUE(network.listen(QHostAddress::LocalHost, 0));
  Console console;
  RunningConsole first(console);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForReply(QStringLiteral("< a href=")));

  console.Run({QStringLiteral(".count")},
              {QStringLiteral("--irc"), QStringLiteral("127.0.0.1:%1").arg(network.serverPort())});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 1);
  EXPECT_EQ(console.err, QStringLiteral("tunzel: lock: another tunzel is already running; this one ends\n"));
  EXPECT_THAT(console.out, IsEmpty());
  // The system completes a connection to a listening socket even while the test is busy in Run, so
  // an earlier attempt would still be pending here and make this true.
  EXPECT_FALSE(network.waitForNewConnection(100)) << "the second start connected to the chat network";
  first.Say(QStringLiteral(".count"));
  EXPECT_TRUE(first.WaitForReply(QStringLiteral("total mp3s"))) << "the first one runs on";
}

TEST(Termination, DuringAScrollPostsTheUnloadLineEndsAndKeepsTheSetting)
{
  Console console;
  const QString music = console.Folder(QStringLiteral("Music"));
  // Twenty songs leave most of the listing to come when the signal is sent, just after entry 2 has
  // appeared.
  MakeEmptyFiles(music, 20);
  RunningConsole running(console);
  ASSERT_TRUE(running.Started());
  running.Say(QStringLiteral(".dir ") + music);
  ASSERT_TRUE(running.WaitForReply(QStringLiteral("mp3 directory")));
  running.Say(QStringLiteral(".scroll song"));
  ASSERT_TRUE(running.WaitForLine([](const QString& line) { return line.contains(QStringLiteral("\">2. ")); }));
  running.Signal(SIGTERM);
  ASSERT_TRUE(running.WaitForEnd()) << running.out.join(u'\n').toStdString();
  // A normal exit with code 0 means that SIGTERM was handled; its default action would have shown
  // up as CrashExit.
  EXPECT_EQ(running.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(running.exitCode, 0);
  EXPECT_EQ(running.out.filter(QStringLiteral("tunzel by morvo \u00B7 unload [")).size(), 1)
      << running.out.join(u'\n').toStdString();

  // A fresh run on the same Console must find the directory and its 20 songs again, which shows
  // that the setting survived the termination.
  console.Run({QStringLiteral(".curdir"), QStringLiteral(".count")});
  EXPECT_THAT(console.out,
              Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A dir \u203A ") + music + u'/'));
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A total mp3s \u203A 20")));
}

// The binary's path is handed to the shell as $0, so it needs no quoting inside the command.
// Because of exec, tunzel replaces the shell and is itself the process that is waited for and
// killed.
TEST(StandardInput, ClosedFromTheStartEndsTheRunAtOnceAndTypesNothing)
{
  Console console;
  QProcess process;
  process.setProcessEnvironment(console.environment);
  // The shell starts tunzel with descriptor 0 closed, not merely at its end.
  process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --console --raw <&-"),
                                            QStringLiteral(TUNZEL_BINARY)});
  ASSERT_TRUE(process.waitForStarted(60000));
  // The result is kept so that a hanging program is killed before the assertion can leave the
  // test.
  const bool finished = process.waitForFinished(60000);
  if (!finished)
    process.kill();
  ASSERT_TRUE(finished) << "tunzel kept running without an input";
  EXPECT_EQ(process.exitCode(), 0);
  const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // Just the load and unload lines are allowed; an echoed or answered input line would make a
  // third.
  ASSERT_EQ(out.size(), 2) << out.join(u'\n').toStdString();
  EXPECT_THAT(out.at(0).toStdString(), HasSubstr("\u00B7 load ["));
  EXPECT_THAT(out.at(1).toStdString(), HasSubstr("\u00B7 unload ["));
}

TEST(ConsoleInput, AMegabyteLineIsTypedWholeAndAnswered)
{
  Console console;
  // 1 << 20 is 1048576 characters. The expected reply repeats them all and is compared as a whole
  // line, so a name cut short or split would fail; the .count after it shows that the next line is
  // still read separately.
  const QString megabyte(1 << 20, u'q');
  console.Run({QStringLiteral(".play ") + megabyte, QStringLiteral(".count")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A error \u203A <b>") +
                                    megabyte + QStringLiteral("</b> was not found.")));
  EXPECT_THAT(console.out, Contains(QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A total mp3s \u203A 0")));
}

} // namespace

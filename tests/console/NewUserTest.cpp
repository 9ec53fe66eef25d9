// The whole program in its console, as a new user meets it: an ordinary library whose names have
// capitals, names that hold markup, and an unload while a block waits, by ".yes" or by a signal.

#include "support/Console.h"
#include "support/RunProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

const QString kReply = QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A ");
const QString kUnload = QStringLiteral("tunzel by morvo \u00B7 unload [");
// Generous: the machines are shared and the sanitizers are slow.
constexpr int kPatienceMs = 60000;

/** A real MP3 of one second of a tone, made with sox and lame. */
void MakeSong(const QString& path)
{
  const std::string wav = (path + QStringLiteral(".wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-q", "-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", wav, path.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

/** The library of a new user: capitals as people write them, and a name with markup. */
QString MakeLibrary(const Console& console)
{
  const QString music = console.Folder(QStringLiteral("Music"));
  for (const char* name : {"ABBA - Dancing Queen.mp3", "Queen - Bohemian Rhapsody.mp3", "abba - waterloo.mp3",
                           "Holiday.mp3", "Tom & Jerry <b>live.mp3"})
    MakeSong(music + u'/' + QString::fromUtf8(name));
  return music;
}

QStringList Replies(const QStringList& out)
{
  QStringList replies;
  for (const QString& line : out)
    if (line.startsWith(kReply))
      replies << line.mid(kReply.size());
  return replies;
}

TEST(NewUser, FindsTheSongsAsTheyAreNamedAndShowsNamesAsText)
{
  Console console;
  const QString music = MakeLibrary(console);
  ASSERT_FALSE(::testing::Test::HasFailure());
  console.Run({QStringLiteral(".dir ") + music, QStringLiteral(".search abba"), QStringLiteral(".search QUEEN"),
               QStringLiteral(".play holiday"), QStringLiteral(".play queen"), QStringLiteral(".play 9"),
               QStringLiteral(".cancel"), QStringLiteral(".inf bohemian"), QStringLiteral("/wait 4"),
               QStringLiteral(".play jerry"), QStringLiteral(".scroll &")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  const QStringList replies = Replies(console.out);
  EXPECT_THAT(
      replies,
      IsSupersetOf({u"2 matches for <b>abba</b>", u"2 matches for <b>QUEEN</b>", u"now playing \u203A holiday [00:01]",
                    u"2 mp3s found.", u"type '.play' and 1-2 or '.cancel'", u"error \u203A invalid number",
                    u"viewing id3 \u203A queen - bohemian rhapsody",
                    u"now playing \u203A tom &amp; jerry &lt;b&gt;live [00:01]", u"1 matches for <b>&</b>"}));
  EXPECT_EQ(replies.count(u"type '.play' and 1-2 or '.cancel'"), 2);
  // ".play queen" listed both for the owner, in the order of the list.
  EXPECT_THAT(console.out, IsSupersetOf({u"| 1. abba - dancing queen", u"| 2. queen - bohemian rhapsody"}));
  EXPECT_THAT(console.out, Contains(u"Owner:\t<font color=\"#106090\">1. tom <b>&amp;</b> jerry &lt;b&gt;live"));
  EXPECT_TRUE(console.out.last().contains(kUnload)) << console.out.join(u'\n').toStdString();
}

TEST(NewUser, HelpNamesTunzel)
{
  Console console;
  console.Run({}, {QStringLiteral("--help")});
  ASSERT_TRUE(console.finished);
  EXPECT_EQ(console.exitCode, 0);
  ASSERT_FALSE(console.out.isEmpty());
  EXPECT_EQ(console.out.first(), u"Usage: tunzel [options]");
  EXPECT_THAT(console.out.join(u'\n').toStdString(), Not(HasSubstr("executable_name")));
}

/**
 * tunzel running in its console while the test types at it and watches what it writes, told first
 * to play from the folder `music`.
 */
class Running {
public:
  Running(const Console& console, const QString& music)
  {
    m_process.setProcessEnvironment(console.environment);
    m_process.start(QStringLiteral(TUNZEL_BINARY), {QStringLiteral("--console"), QStringLiteral("--raw")});
    if (!m_process.waitForStarted(kPatienceMs))
      return;
    Type(QStringLiteral(".dir ") + music);
    started = WaitFor(QStringLiteral("mp3 directory \u203A "));
  }
  ~Running()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(kPatienceMs);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  void Type(const QString& line)
  {
    m_process.write((line + u'\n').toUtf8());
    m_process.waitForBytesWritten(kPatienceMs);
  }
  /** Waits for a line of standard output that holds `text`; false if none came. */
  bool WaitFor(const QString& text)
  {
    const QDeadlineTimer deadline(kPatienceMs);
    for (qsizetype looked = 0;;) {
      Read();
      for (; looked < out.size(); ++looked)
        if (out[looked].contains(text))
          return true;
      if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
        return false;
      m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
  }
  void Signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
  /** Waits for the end; true when the program ended by itself, with status 0. */
  bool EndedWell()
  {
    const bool ended = m_process.waitForFinished(kPatienceMs);
    Read();
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
  }

  /** Whether it started and took the folder. */
  bool started = false;
  QStringList out;

private:
  void Read()
  {
    m_partial += m_process.readAllStandardOutput();
    for (qsizetype newline; (newline = m_partial.indexOf('\n')) >= 0; m_partial.remove(0, newline + 1))
      out << QString::fromUtf8(m_partial.left(newline));
  }

  QProcess m_process;
  QByteArray m_partial;
};

/** A block that waits, the line of its that shows it is under way, and one it posts later. */
struct WaitingBlock {
  const char* name;
  const char* line;
  const char* underWay; // held by the line after which the unload comes
  const char* later;    // held by a line the block would post afterwards
};

class YesDuring : public ::testing::TestWithParam<WaitingBlock> {};

TEST_P(YesDuring, EndsTheBlockAndTheUnloadLineIsTheLastLine)
{
  const WaitingBlock& block = GetParam();
  Console console;
  const QString music = MakeLibrary(console);
  ASSERT_FALSE(::testing::Test::HasFailure());
  Running tunzel(console, music);
  ASSERT_TRUE(tunzel.started);
  tunzel.Type(QString::fromUtf8(block.line));
  ASSERT_TRUE(tunzel.WaitFor(QString::fromUtf8(block.underWay)));
  tunzel.Type(QStringLiteral("/during .exit"));
  ASSERT_TRUE(tunzel.WaitFor(QStringLiteral("type .yes or .no")));
  tunzel.Type(QStringLiteral("/during .yes"));
  ASSERT_TRUE(tunzel.EndedWell()) << tunzel.out.join(u'\n').toStdString();

  const QString shown = tunzel.out.join(u'\n');
  ASSERT_FALSE(tunzel.out.isEmpty());
  EXPECT_TRUE(tunzel.out.last().contains(kUnload)) << shown.toStdString();
  EXPECT_EQ(tunzel.out.filter(kUnload).size(), 1) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QString::fromUtf8(block.later))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, YesDuring,
    ::testing::Values(WaitingBlock{"Scroll", ".scroll a", "\">1. ", "\">3. "},
                      WaitingBlock{"Inf", ".inf bohemian", "album \u203A ", "comments \u203A "},
                      WaitingBlock{"Loop", ".loop holiday", "Owner:\t.loop holiday", "now looping"},
                      WaitingBlock{"SelectionPrompt", ".play queen", "2 mp3s found.", "type '.play'"}),
    [](const ::testing::TestParamInfo<WaitingBlock>& b) { return std::string(b.param.name); });

struct SignalCase {
  const char* name;
  int number;
};

class SignalDuringInf : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringInf, EndsTheProgramWithTheUnloadLineLast)
{
  Console console;
  const QString music = MakeLibrary(console);
  ASSERT_FALSE(::testing::Test::HasFailure());
  Running tunzel(console, music);
  ASSERT_TRUE(tunzel.started);
  tunzel.Type(QStringLiteral(".inf bohemian"));
  ASSERT_TRUE(tunzel.WaitFor(QStringLiteral("album \u203A ")));
  tunzel.Signal(GetParam().number);
  ASSERT_TRUE(tunzel.EndedWell()) << tunzel.out.join(u'\n').toStdString();

  const QString shown = tunzel.out.join(u'\n');
  EXPECT_TRUE(tunzel.out.last().contains(kUnload)) << shown.toStdString();
  EXPECT_EQ(tunzel.out.filter(kUnload).size(), 1) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("comments \u203A "))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringInf,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                           SignalCase{"Hup", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& s) { return std::string(s.param.name); });

} // namespace

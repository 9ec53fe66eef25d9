/*
 * Runs tunzel as a child process and lets a test type lines and wait for what it prints. Read
 * moves both output channels into out and err, and the waits for replies, errors and the end go
 * through it. Nothing is collected in between, so out and err are only as new as the last wait or
 * Said call.
 */
#include "stream/RunningTunzel.h"
#include "support/RunProgram.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

#include <signal.h>

namespace {

const QString kReplyStart = QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A ");
// Generous: the machines are shared and the sanitizers are slow.
constexpr int kPatienceMs = 60000;

} // namespace

// Writes a sine at half of full scale to a WAV beside the wanted path, encodes it at 128 kbit/s
// and removes the WAV.
void MakeTone(const QString& path, int seconds, int rate, int hz)
{
  const std::string wav = (path + QStringLiteral(".wav")).toStdString();
  ASSERT_TRUE(RunProgram({"sox", "-q", "-n", "-r", std::to_string(rate), "-c", "2", wav, "synth",
                          std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"}));
  ASSERT_TRUE(RunProgram({"lame", "--quiet", "-b", "128", wav, path.toStdString()}));
  QFile::remove(QString::fromStdString(wav));
}

RunningTunzel::RunningTunzel(const Console& console, const QStringList& arguments)
{
  m_process.setProcessEnvironment(console.environment);
  m_process.start(QStringLiteral(TUNZEL_BINARY),
                  QStringList{QStringLiteral("--console"), QStringLiteral("--raw")} + arguments);
  m_started = m_process.waitForStarted(kPatienceMs);
}

RunningTunzel::~RunningTunzel()
{
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(kPatienceMs);
  }
}

void RunningTunzel::Say(const QString& line)
{
  m_process.write((line + u'\n').toUtf8());
  m_process.waitForBytesWritten(kPatienceMs);
}

void RunningTunzel::Read()
{
  // Lines are cut while still bytes, so a UTF-8 character split between two reads is decoded
  // whole.
  m_partial += m_process.readAllStandardOutput();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    out << QString::fromUtf8(m_partial.left(newline));
    m_partial.remove(0, newline + 1);
  }
  err += QString::fromUtf8(m_process.readAllStandardError());
}

bool RunningTunzel::WaitUntil(const std::function<bool()>& done)
{
  const QDeadlineTimer deadline(kPatienceMs);
  for (;;) {
    // Reading comes before the check of the state, so the last words of a process that has ended
    // still count.
    Read();
    if (done())
      return true;
    if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
      return false;
    // Wakes for either channel: a short slice, so that standard error is looked at too.
    m_process.waitForReadyRead(100);
  }
}

bool RunningTunzel::WaitForReply(const QString& start)
{
  // Each call starts from the first line of out, so a reply that came earlier also satisfies the
  // wait.
  qsizetype looked = 0;
  return WaitUntil([&] {
    for (; looked < out.size(); ++looked)
      if (out[looked].startsWith(kReplyStart + start))
        return true;
    return false;
  });
}

bool RunningTunzel::WaitForError(const QString& text)
{
  return WaitUntil([&] { return err.contains(text); });
}

void RunningTunzel::Signal(int signal)
{
  // A finished process has id 0, and kill with 0 would signal the test's own process group.
  if (m_process.state() != QProcess::NotRunning)
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

bool RunningTunzel::WaitForEnd()
{
  const bool ended = m_process.waitForFinished(kPatienceMs);
  Read();
  // A last line without a newline would otherwise stay in m_partial.
  if (!m_partial.isEmpty())
    out << QString::fromUtf8(std::exchange(m_partial, {}));
  exitCode = m_process.exitCode();
  return ended;
}

QStringList RunningTunzel::Replies() const
{
  QStringList replies;
  for (const QString& line : out)
    if (line.startsWith(kReplyStart))
      replies << line.mid(kReplyStart.size());
  return replies;
}

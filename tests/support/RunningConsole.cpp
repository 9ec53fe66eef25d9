/*
 * Drives a console program as a child process through its pipes, without an event loop: the
 * blocking waits of QProcess do the reading. Read moves what has arrived into `out`, as whole
 * lines, and into `err`, as one text. The waits for a line, a reply or an error share WaitUntil,
 * which calls Read before each check, so `out` and `err` are as fresh as the last wait, Said or
 * WaitForEnd.
 */
#include "support/RunningConsole.h"

#include <QDeadlineTimer>

#include <signal.h>

namespace {

const QString kReplyStart = QStringLiteral("Owner:\t<font color=\"#106090\">-\u203A ");
// Generous: the machines are shared and the sanitizers are slow.
constexpr int kPatienceMs = 60000;

} // namespace

RunningConsole::RunningConsole(const Console& console, const QStringList& arguments, bool raw)
{
  m_process.setProcessEnvironment(console.environment);
  QStringList options{QStringLiteral("--console")};
  if (raw)
    options << QStringLiteral("--raw");
  m_process.start(QStringLiteral(TUNZEL_BINARY), options + arguments);
  m_started = m_process.waitForStarted(kPatienceMs);
}

RunningConsole::~RunningConsole()
{
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(kPatienceMs);
  }
}

void RunningConsole::Say(const QString& line)
{
  m_process.write((line + u'\n').toUtf8());
  m_process.waitForBytesWritten(kPatienceMs);
}

void RunningConsole::Read()
{
  m_partial += m_process.readAllStandardOutput();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    out << QString::fromUtf8(m_partial.left(newline));
    m_partial.remove(0, newline + 1);
  }
  err += QString::fromUtf8(m_process.readAllStandardError());
}

QString RunningConsole::Said()
{
  // Reads what both pipes hold (and sees an end), without waiting: Read alone takes only what
  // QProcess has already read.
  m_process.waitForFinished(0);
  Read();
  return err;
}

bool RunningConsole::WaitUntil(const std::function<bool()>& done)
{
  const QDeadlineTimer deadline(kPatienceMs);
  // The condition is checked after the read and before the end or the deadline, so output already
  // collected can still satisfy it when the process is gone or the time is up.
  for (;;) {
    Read();
    if (done())
      return true;
    if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
      return false;
    // Wakes for either channel: a short slice, so that standard error is looked at too.
    m_process.waitForReadyRead(100);
  }
}

bool RunningConsole::WaitForLine(const std::function<bool(const QString&)>& match)
{
  // Starts at the first line ever read, so a line seen before the call matches at once, and the
  // same line can satisfy two waits. Within one wait each line is tested once.
  qsizetype looked = 0;
  return WaitUntil([&] {
    for (; looked < out.size(); ++looked)
      if (match(out[looked]))
        return true;
    return false;
  });
}

bool RunningConsole::WaitForReply(const QString& start)
{
  return WaitForLine([&](const QString& line) { return line.startsWith(kReplyStart + start); });
}

bool RunningConsole::WaitForError(const QString& text)
{
  return WaitUntil([&] { return err.contains(text); });
}

void RunningConsole::Signal(int signal)
{
  // An ended process has the id 0, and kill with 0 would signal the test's own process group.
  if (m_process.state() != QProcess::NotRunning)
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

bool RunningConsole::WaitForEnd()
{
  const bool ended = m_process.waitForFinished(kPatienceMs);
  Read();
  // A last line without a newline would otherwise stay in m_partial and never reach `out`.
  if (!m_partial.isEmpty())
    out << QString::fromUtf8(std::exchange(m_partial, {}));
  exitCode = m_process.exitCode();
  exitStatus = m_process.exitStatus();
  return ended;
}

// Works on the lines already read: one that is the prefix followed by `Hello` gives `Hello`, and
// lines without the prefix are left out.
QStringList RunningConsole::Replies() const
{
  QStringList replies;
  for (const QString& line : out)
    if (line.startsWith(kReplyStart))
      replies << line.mid(kReplyStart.size());
  return replies;
}

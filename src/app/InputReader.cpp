/*
 * Turns the bytes that arrive on standard input into whole lines for the console. A socket
 * notifier calls the read step when input is ready, unfinished text waits in a buffer, and the end
 * of input is reported after the last line. The original file flags sit in a global, so that a
 * signal handler can restore them without an object.
 */
#include "app/InputReader.h"

#include "platform/console/ConsoleFrontEnd.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The flags standard input had before the reader made it non-blocking; -1 while they are its own.
// The flags belong to the open terminal or pipe, which the shell that started the program shares.
volatile std::sig_atomic_t g_stdinFlags = -1;

} // namespace

InputReader::InputReader(console::ConsoleFrontEnd& console) : m_console(console)
{
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags < 0) {
    m_console.InputEnded();
    return;
  }
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) == 0)
    g_stdinFlags = flags;
  m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadSome(); });
}

InputReader::~InputReader()
{
  m_notifier.reset();
  RestoreStandardInput();
}

void InputReader::RestoreStandardInput()
{
  const int flags = g_stdinFlags;
  if (flags < 0)
    return;
  // Cleared before the flags are set, so a later call, or a signal handler that interrupts this
  // one, returns early.
  g_stdinFlags = -1;
  const int saved = errno;
  ::fcntl(STDIN_FILENO, F_SETFL, flags);
  errno = saved;
}

void InputReader::ReadSome()
{
  char chunk[65536];
  const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  // Zero is the end of input and a negative count a lasting error. An ended input stays readable,
  // so the notifier must be off or it would fire again and again.
  if (n <= 0) {
    m_notifier->setEnabled(false);
    if (!m_partial.isEmpty())
      Deliver(std::exchange(m_partial, {}));
    m_console.InputEnded();
    return;
  }
  m_partial.append(chunk, n);
  qsizetype newline;
  // One read may hold several lines or part of one: "ab\ncd" delivers "ab" and keeps "cd" for the
  // next read.
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    QByteArray line = m_partial.left(newline);
    m_partial.remove(0, newline + 1);
    Deliver(line);
  }
}

void InputReader::Deliver(QByteArray line)
{
  if (line.endsWith('\r'))
    line.chop(1);
  m_console.LineArrived(QString::fromUtf8(line));
}

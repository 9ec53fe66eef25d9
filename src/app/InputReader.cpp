#include "app/InputReader.h"

#include "platform/console/ConsoleFrontEnd.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

InputReader::InputReader(console::ConsoleFrontEnd& console) : m_console(console)
{
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
    m_console.InputEnded();
    return;
  }
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadSome(); });
}

InputReader::~InputReader() = default;

void InputReader::ReadSome()
{
  char chunk[65536];
  const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return;
  if (n <= 0) {
    m_notifier->setEnabled(false);
    if (!m_partial.isEmpty())
      Deliver(std::exchange(m_partial, {}));
    m_console.InputEnded();
    return;
  }
  m_partial.append(chunk, n);
  qsizetype newline;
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

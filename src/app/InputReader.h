#pragma once

#include <QByteArray>

#include <memory>

class QSocketNotifier;
namespace console {
class ConsoleFrontEnd;
}

/** Reads standard input without blocking the loop, line by line, into the console. */
class InputReader {
public:
  explicit InputReader(console::ConsoleFrontEnd& console);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

private:
  void ReadSome();
  void Deliver(QByteArray line);

  console::ConsoleFrontEnd& m_console;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QByteArray m_partial;
};

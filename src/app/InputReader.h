#pragma once

#include <QByteArray>

#include <memory>

class QSocketNotifier;
namespace console {
class ConsoleFrontEnd;
}

/** Reads standard input without blocking the loop, line by line, into the console, while it lives. */
class InputReader {
public:
  explicit InputReader(console::ConsoleFrontEnd& console);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  /**
   * Gives standard input back the blocking mode it had, which the shell that started the program
   * shares; the destructor does it. Safe to call from a signal handler, and more than once.
   */
  static void RestoreStandardInput();

private:
  void ReadSome();
  void Deliver(QByteArray line);

  console::ConsoleFrontEnd& m_console;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QByteArray m_partial;
};

#pragma once

#include <QByteArray>

#include <memory>

class QSocketNotifier;
namespace aolclient {
class ConsoleFrontEnd;
}

/** Reads standard input without blocking the loop, line by line, into the console. */
class InputReader {
public:
  explicit InputReader(aolclient::ConsoleFrontEnd& console);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

private:
  void ReadSome();
  void Deliver(QByteArray line);

  aolclient::ConsoleFrontEnd& m_console;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QByteArray m_partial;
};

#pragma once

#include "support/Console.h"

#include <QProcess>
#include <QStringList>

#include <functional>

/**
 * The real tunzel in its console, kept running while a test talks to it, signals it or kills it:
 * with the home (settings, lock, music) and the environment of `console`; `raw` false shows the
 * lines as a terminal does.
 */
class RunningConsole {
public:
  explicit RunningConsole(const Console& console, const QStringList& arguments = {}, bool raw = true);
  ~RunningConsole();
  RunningConsole(const RunningConsole&) = delete;
  RunningConsole& operator=(const RunningConsole&) = delete;

  bool Started() const { return m_started; }
  qint64 Pid() const { return m_process.processId(); }
  /** Types `line` at the console. */
  void Say(const QString& line);
  /** Waits, generously, for a line of standard output that `match` accepts; false if none came. */
  bool WaitForLine(const std::function<bool(const QString&)>& match);
  /** Waits for the owner's reply that begins with `start` (after the reply prefix). */
  bool WaitForReply(const QString& start);
  /** Waits, generously, until standard error holds `text`. */
  bool WaitForError(const QString& text);
  void Signal(int signal);
  /** Waits for the process to end; false if it did not within a generous time. */
  bool WaitForEnd();

  /** The owner's replies seen so far, without the speaker and the reply prefix. */
  QStringList Replies() const;
  /** Standard error as far as it has come now, with what both pipes hold read first. */
  QString Said();

  QStringList out;
  QString err;
  int exitCode = -1;
  QProcess::ExitStatus exitStatus = QProcess::NormalExit;

private:
  bool WaitUntil(const std::function<bool()>& done);
  void Read();

  QProcess m_process;
  QByteArray m_partial;
  bool m_started = false;
};

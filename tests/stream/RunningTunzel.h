#pragma once

#include "support/Console.h"

#include <QProcess>
#include <QStringList>

#include <functional>

/** A real MP3 of a sine: `seconds` long, at `rate`, made with sox and lame. */
void MakeTone(const QString& path, int seconds, int rate, int hz);

/**
 * The real tunzel in its console, kept running while a test types, listens to its stream and reads
 * what it says on standard error: with the home and the environment of `console`.
 */
class RunningTunzel {
public:
  RunningTunzel(const Console& console, const QStringList& arguments);
  ~RunningTunzel();
  RunningTunzel(const RunningTunzel&) = delete;
  RunningTunzel& operator=(const RunningTunzel&) = delete;

  bool Started() const { return m_started; }
  /** The process's id while it runs. */
  qint64 Pid() const { return m_process.processId(); }
  void Say(const QString& line);
  /** Waits, generously, for the owner's reply that begins with `start` (after the reply prefix). */
  bool WaitForReply(const QString& start);
  /** Waits, generously, until standard error holds `text`. */
  bool WaitForError(const QString& text);
  void Signal(int signal);
  /** Waits for the process to end; false if it did not within a generous time. */
  bool WaitForEnd();
  /** Standard error as far as it has come now. */
  QString Said()
  {
    Read();
    return err;
  }
  /** The owner's replies seen so far, without the speaker and the reply prefix. */
  QStringList Replies() const;

  QStringList out;
  QString err;
  int exitCode = -1;

private:
  bool WaitUntil(const std::function<bool()>& done);
  void Read();

  QProcess m_process;
  QByteArray m_partial;
  bool m_started = false;
};

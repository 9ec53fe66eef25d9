#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class QtEventLoop;
}

/**
 * Another party of a test network (an IRC client, a Mumble listener): a program of the tests' own in
 * Python, run by Debian's own python3 (the one the Debian packages it uses are installed for). It
 * takes commands as JSON objects, one a line on its standard input, tells everything it sees as JSON
 * events ("ev" naming the kind), one a line on its standard output, and quits when its input ends.
 */
class PythonPeer {
public:
  /** Starts `script` with `arguments`, in `environment`. */
  PythonPeer(platform::QtEventLoop& loop, const QString& script, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  /** Ends its input and waits for it to go (killed when it does not). */
  virtual ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  /** Waits for an event, among all since the peer started, that `match` accepts; false when none came or it ended. */
  bool WaitFor(const std::function<bool(const QJsonObject&)>& match, double seconds = 60.0);

  /**
   * Waits as WaitFor does; when no such event came, says in `error` what did not happen (`failure`)
   * and what the program wrote on its standard error.
   */
  bool Await(const std::function<bool(const QJsonObject&)>& match, double seconds, const QString& failure);

  const std::vector<QJsonObject>& Events() const { return m_events; }
  /** What the program wrote on its standard error (a failing test shows it). */
  QString Errors() const { return m_stderr; }

  /** Why the last Await failed. */
  QString error;

  /** Whether the program still runs. */
  bool Running() const { return m_process->state() != QProcess::NotRunning; }

protected:
  /** Sends one command. */
  void Command(const QJsonObject& command);
  /** Called with each event as it comes, after it joined Events(), on the loop's thread. */
  virtual void Took(const QJsonObject& event) { static_cast<void>(event); }

  platform::QtEventLoop& m_loop;

private:
  void ReadEvents();

  std::unique_ptr<QProcess> m_process;
  QByteArray m_partial;
  std::vector<QJsonObject> m_events;
  QString m_stderr;
};

/** `argument` as the last of a program's arguments: a list of it alone, or an empty list when it is empty. */
QStringList IfGiven(const QString& argument);

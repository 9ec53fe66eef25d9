/*
 * Runs a Python program as a child process and talks to it in lines of JSON. Output arrives
 * through QProcess signals while the event loop turns; ReadEvents cuts it into lines, stores each
 * object and hands it to Took. The waits turn that loop and search the stored events, so an event
 * that came before the wait began still counts.
 */
#include "support/PythonPeer.h"

#include "support/TestDaemon.h"
#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

/** Debian's own interpreter: the python3 packages the peers use are installed for it, not for any other on PATH. */
QString Python()
{
  const QString debian = QStringLiteral("/usr/bin/python3");
  return QFile::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

PythonPeer::PythonPeer(platform::QtEventLoop& loop, const QString& script, const QStringList& arguments,
                       const QProcessEnvironment& environment)
    : m_loop(loop), m_process(std::make_unique<QProcess>())
{
  m_process->setProcessEnvironment(environment);
  QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { ReadEvents(); });
  QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                   [this] { m_stderr += QString::fromUtf8(m_process->readAllStandardError()); });
  m_process->start(Python(), QStringList{script} + arguments);
}

// May take up to two waits of ten seconds. Output that arrives meanwhile reaches the base class's
// Took, since the derived part is already destroyed.
PythonPeer::~PythonPeer()
{
  if (m_process->state() == QProcess::NotRunning)
    return;
  m_process->closeWriteChannel(); // the peer quits when its input ends
  if (!m_process->waitForFinished(10000)) {
    m_process->kill();
    m_process->waitForFinished(10000);
  }
}

bool PythonPeer::WaitFor(const std::function<bool(const QJsonObject&)>& match, double seconds)
{
  // Kept across the calls of the condition, so one wait tests each event once; a new wait starts
  // again from the first event.
  std::size_t seen = 0;
  bool found = false;
  ::WaitFor(
      m_loop,
      [&] {
        // Taken before the scan, so that the last events of an ended program are still matched
        // before the wait gives up.
        const bool ended = m_process->state() == QProcess::NotRunning;
        if (ended)
          ReadEvents(); // what it wrote before it ended
        for (; seen < m_events.size(); ++seen)
          if (match(m_events[seen]))
            return found = true;
        return ended;
      },
      seconds);
  return found;
}

bool PythonPeer::Await(const std::function<bool(const QJsonObject&)>& match, double seconds, const QString& failure)
{
  if (WaitFor(match, seconds))
    return true;
  error = failure + QStringLiteral("; its errors: ") + Errors();
  return false;
}

void PythonPeer::Command(const QJsonObject& command)
{
  m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

// Output comes in arbitrary pieces: after `{"ev":"a"}\n{"ev` one event is stored and `{"ev` stays
// in m_partial until its newline comes. Lines that are not a JSON object are dropped.
void PythonPeer::ReadEvents()
{
  m_partial += m_process->readAllStandardOutput();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    const QByteArray line = m_partial.left(newline);
    m_partial.remove(0, newline + 1);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
      continue;
    m_events.push_back(document.object());
    Took(m_events.back());
  }
}

QStringList IfGiven(const QString& argument) { return argument.isEmpty() ? QStringList() : QStringList{argument}; }

#include "MumbleListener.h"

#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

/** Debian's own interpreter: python3-protobuf is installed for it, not for any other python3 on PATH. */
QString Python()
{
  const QString debian = QStringLiteral("/usr/bin/python3");
  return QFile::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

MumbleListener::MumbleListener(platform::QtEventLoop& loop, quint16 port, const QString& userName,
                               const QString& password, const QString& source)
    : name(userName), m_loop(loop), m_process(std::make_unique<QProcess>())
{
  if (!source.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MUMBLE_LISTENER_SOURCE"), source);
    m_process->setProcessEnvironment(environment);
  }
  QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { ReadEvents(); });
  QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                   [this] { m_stderr += QString::fromUtf8(m_process->readAllStandardError()); });
  QStringList arguments{QStringLiteral(TUNZEL_SOURCE_DIR "/tests/mumble/mumble_listener.py"),
                        QStringLiteral(TUNZEL_MUMBLE_PYTHON), QStringLiteral("127.0.0.1"), QString::number(port), name};
  if (!password.isEmpty())
    arguments << password;
  m_process->start(Python(), arguments);
}

MumbleListener::~MumbleListener()
{
  if (m_process->state() == QProcess::NotRunning)
    return;
  m_process->closeWriteChannel(); // the listener quits when its input ends
  if (!m_process->waitForFinished(10000)) {
    m_process->kill();
    m_process->waitForFinished(10000);
  }
}

bool MumbleListener::Synced(double seconds)
{
  if (WaitFor([](const QJsonObject& e) { return e[u"ev"].toString() == u"synced"; }, seconds))
    return true;
  error = QStringLiteral("listener %1 was not let in; its errors: %2").arg(name, m_stderr);
  return false;
}

bool MumbleListener::Make(const QString& path, double seconds)
{
  Command({{"do", "make"}, {"path", path}});
  if (WaitFor([&](const QJsonObject& e) { return e[u"ev"].toString() == u"made" && e[u"path"].toString() == path; },
              seconds))
    return true;
  error = QStringLiteral("listener %1 could not make %2; its errors: %3").arg(name, path, m_stderr);
  return false;
}

bool MumbleListener::Join(const QString& path, double seconds)
{
  Command({{"do", "join"}, {"path", path}});
  if (WaitFor([&](const QJsonObject& e) { return e[u"ev"].toString() == u"joined" && e[u"path"].toString() == path; },
              seconds))
    return true;
  error = QStringLiteral("listener %1 did not get into %2; its errors: %3").arg(name, path, m_stderr);
  return false;
}

void MumbleListener::Say(const QString& text) { Command({{"do", "say"}, {"text", text}}); }

void MumbleListener::Kick(const QString& user, const QString& reason, bool ban)
{
  Command({{"do", "kick"}, {"name", user}, {"reason", reason}, {"ban", ban}});
}

void MumbleListener::Move(const QString& user, const QString& path)
{
  Command({{"do", "move"}, {"name", user}, {"path", path}});
}

void MumbleListener::Register(const QString& user) { Command({{"do", "register"}, {"name", user}}); }

bool MumbleListener::WaitFor(const std::function<bool(const QJsonObject&)>& match, double seconds)
{
  std::size_t checked = 0;
  const double deadline = m_loop.Now() + seconds;
  while (true) {
    for (; checked < m_events.size(); ++checked)
      if (match(m_events[checked]))
        return true;
    if (m_loop.Now() >= deadline || m_process->state() == QProcess::NotRunning)
      return false;
    m_loop.WaitForEvent(std::min(deadline, m_loop.Now() + 0.1));
  }
}

QStringList MumbleListener::TextsFrom(const QString& user) const
{
  QStringList texts;
  for (const QJsonObject& e : m_events)
    if (e[u"ev"].toString() == u"text" && e[u"name"].toString() == user)
      texts << e[u"message"].toString();
  return texts;
}

bool MumbleListener::WaitForTexts(const QString& user, int count, double seconds)
{
  const double deadline = m_loop.Now() + seconds;
  while (TextsFrom(user).size() < count) {
    if (m_loop.Now() >= deadline)
      return false;
    m_loop.WaitForEvent(std::min(deadline, m_loop.Now() + 0.1));
  }
  return true;
}

qint64 MumbleListener::SessionOf(const QString& user) const
{
  qint64 session = -1;
  for (const QJsonObject& e : m_events) {
    if (e[u"ev"].toString() == u"user" && e[u"name"].toString() == user)
      session = e[u"session"].toInteger();
    if (e[u"ev"].toString() == u"removed" && e[u"session"].toInteger() == session)
      session = -1;
  }
  return session;
}

qint64 MumbleListener::ChannelOf(const QString& user) const
{
  const qint64 session = SessionOf(user);
  qint64 channel = -1;
  for (const QJsonObject& e : m_events)
    if (e[u"ev"].toString() == u"user" && e[u"session"].toInteger() == session)
      channel = e[u"channel"].toInteger();
  return session < 0 ? -1 : channel;
}

qint64 MumbleListener::ChannelNamed(const QString& channel) const
{
  qint64 id = -1;
  for (const QJsonObject& e : m_events)
    if (e[u"ev"].toString() == u"channel" && e[u"name"].toString() == channel)
      id = e[u"id"].toInteger();
  return id;
}

void MumbleListener::Command(const QJsonObject& command)
{
  m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void MumbleListener::ReadEvents()
{
  m_partial += m_process->readAllStandardOutput();
  qsizetype end = 0;
  while ((end = m_partial.indexOf('\n')) >= 0) {
    const QByteArray line = m_partial.left(end);
    m_partial.remove(0, end + 1);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isObject())
      m_events.push_back(document.object());
  }
}

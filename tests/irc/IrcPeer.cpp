#include "IrcPeer.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

/** Debian's own interpreter: python3-irc is installed for it, not for any other python3 on PATH. */
QString Python()
{
  const QString debian = QStringLiteral("/usr/bin/python3");
  return QFile::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

IrcPeer::IrcPeer(platform::QtEventLoop& loop, quint16 port, const QString& peerNick, const QString& password)
    : nick(peerNick), m_loop(loop), m_process(std::make_unique<QProcess>())
{
  QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { ReadEvents(); });
  QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                   [this] { m_stderr += QString::fromUtf8(m_process->readAllStandardError()); });
  QStringList arguments{QStringLiteral(TUNZEL_SOURCE_DIR "/tests/irc/irc_peer.py"), QStringLiteral("127.0.0.1"),
                        QString::number(port), nick};
  if (!password.isEmpty())
    arguments << password;
  m_process->start(Python(), arguments);
}

IrcPeer::~IrcPeer()
{
  if (m_process->state() == QProcess::NotRunning)
    return;
  m_process->closeWriteChannel(); // the peer quits when its input ends
  if (!m_process->waitForFinished(10000)) {
    m_process->kill();
    m_process->waitForFinished(10000);
  }
}

bool IrcPeer::SignedOn(double seconds)
{
  if (WaitFor([](const QJsonObject& e) { return e[u"ev"].toString() == u"welcome"; }, seconds))
    return true;
  error = QStringLiteral("peer %1 was not welcomed; its errors: %2").arg(nick, m_stderr);
  return false;
}

bool IrcPeer::Join(const QString& channel, double seconds)
{
  Command({{"do", "join"}, {"channel", channel}});
  if (WaitFor(
          [&](const QJsonObject& e) {
            return e[u"ev"].toString() == u"join" && e[u"nick"].toString() == nick &&
                   e[u"channel"].toString() == channel;
          },
          seconds))
    return true;
  error = QStringLiteral("peer %1 did not get into %2; its errors: %3").arg(nick, channel, m_stderr);
  return false;
}

void IrcPeer::Say(const QString& target, const QString& text)
{
  Command({{"do", "say"}, {"target", target}, {"text", text}});
}

void IrcPeer::Action(const QString& target, const QString& text)
{
  Command({{"do", "action"}, {"target", target}, {"text", text}});
}

void IrcPeer::Notice(const QString& target, const QString& text)
{
  Command({{"do", "notice"}, {"target", target}, {"text", text}});
}

void IrcPeer::Flood(const QString& target, const QStringList& texts)
{
  Command({{"do", "flood"}, {"target", target}, {"texts", QJsonArray::fromStringList(texts)}});
}

void IrcPeer::Raw(const QString& line) { Command({{"do", "raw"}, {"line", line}}); }

void IrcPeer::Command(QJsonObject command)
{
  m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void IrcPeer::ReadEvents()
{
  m_partial += m_process->readAllStandardOutput();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    const QByteArray line = m_partial.left(newline);
    m_partial.remove(0, newline + 1);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isObject())
      m_events.push_back(document.object());
  }
}

bool IrcPeer::WaitFor(const std::function<bool(const QJsonObject&)>& match, double seconds)
{
  std::size_t seen = 0;
  return ::WaitFor(
      m_loop,
      [&] {
        for (; seen < m_events.size(); ++seen)
          if (match(m_events[seen]))
            return true;
        return false;
      },
      seconds);
}

QStringList IrcPeer::MessagesFrom(const QString& from, const QString& target) const
{
  QStringList texts;
  for (const QJsonObject& e : m_events)
    if (e[u"ev"].toString() == u"msg" && e[u"nick"].toString() == from &&
        e[u"target"].toString().compare(target, Qt::CaseInsensitive) == 0)
      texts << e[u"text"].toString();
  return texts;
}

bool IrcPeer::WaitForMessages(const QString& from, const QString& target, int count, double seconds)
{
  return ::WaitFor(
      m_loop, [&] { return MessagesFrom(from, target).size() >= count; }, seconds);
}

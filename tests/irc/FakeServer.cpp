#include "FakeServer.h"

#include "IrcServer.h"
#include "system/events/QtEventLoop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

FakeServer::FakeServer(platform::QtEventLoop& loop) : m_loop(loop), m_process(std::make_unique<QProcess>())
{
  QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { ReadEvents(); });
  QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                   [this] { m_stderr += QString::fromUtf8(m_process->readAllStandardError()); });
  const QString debian = QStringLiteral("/usr/bin/python3");
  const QString python = QFile::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
  m_process->start(python, {QStringLiteral(TUNZEL_SOURCE_DIR "/tests/irc/fake_server.py")});
}

FakeServer::~FakeServer()
{
  if (m_process->state() == QProcess::NotRunning)
    return;
  m_process->closeWriteChannel(); // the server ends when its input ends
  if (!m_process->waitForFinished(10000)) {
    m_process->kill();
    m_process->waitForFinished(10000);
  }
}

bool FakeServer::Started(double seconds)
{
  if (::WaitFor(
          m_loop, [this] { return m_port != 0 || m_process->state() == QProcess::NotRunning; }, seconds) &&
      m_port != 0)
    return true;
  error = QStringLiteral("the fake server did not start: ") + m_stderr;
  return false;
}

void FakeServer::Command(const QByteArray& json) { m_process->write(json + '\n'); }

void FakeServer::Send(const QStringList& lines)
{
  Command(QJsonDocument(QJsonObject{{QStringLiteral("do"), QStringLiteral("send")},
                                    {QStringLiteral("lines"), QJsonArray::fromStringList(lines)}})
              .toJson(QJsonDocument::Compact));
}

void FakeServer::Flood(const QString& line, int rate, double seconds)
{
  flooded = false;
  Command(QJsonDocument(QJsonObject{{QStringLiteral("do"), QStringLiteral("flood")},
                                    {QStringLiteral("line"), line},
                                    {QStringLiteral("rate"), rate},
                                    {QStringLiteral("seconds"), seconds}})
              .toJson(QJsonDocument::Compact));
}

void FakeServer::Drop() { Command(R"({"do":"drop"})"); }

void FakeServer::Deaf() { Command(R"({"do":"deaf"})"); }

qsizetype FakeServer::WaitFor(const std::function<bool(const QString&)>& match, double seconds, qsizetype from)
{
  qsizetype found = -1;
  ::WaitFor(
      m_loop,
      [&] {
        for (qsizetype i = from; i < received.size(); ++i)
          if (match(received[i])) {
            found = i;
            return true;
          }
        from = received.size();
        return false;
      },
      seconds);
  return found;
}

bool FakeServer::Welcome(const QString& nick, const QString& isupport, qsizetype from)
{
  from = WaitFor([](const QString& line) { return line.startsWith(QStringLiteral("USER ")); }, 60, from);
  if (from < 0)
    return false;
  QStringList lines{QStringLiteral(":srv 001 %1 :Welcome").arg(nick)};
  if (!isupport.isEmpty())
    lines << QStringLiteral(":srv 005 %1 %2 :are supported by this server").arg(nick, isupport);
  Send(lines);
  if (WaitFor([](const QString& line) { return line.startsWith(QStringLiteral("JOIN #tunzellounge")); }, 60, from) < 0)
    return false;
  Send({QStringLiteral(":%1!~tunzel@127.0.0.1 JOIN :#tunzellounge").arg(nick),
        QStringLiteral(":srv 353 %1 = #tunzellounge :%1 @Op").arg(nick),
        QStringLiteral(":srv 366 %1 #tunzellounge :End of NAMES list").arg(nick)});
  return true;
}

void FakeServer::ReadEvents()
{
  m_partial += m_process->readAllStandardOutput();
  qsizetype newline;
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    const QJsonObject event = QJsonDocument::fromJson(m_partial.left(newline)).object();
    m_partial.remove(0, newline + 1);
    const QString kind = event[u"ev"].toString();
    if (kind == u"listening") {
      m_port = static_cast<quint16>(event[u"port"].toInt());
    } else if (kind == u"line") {
      received << event[u"line"].toString();
      receivedAt.push_back(m_loop.Now());
    } else if (kind == u"connected") {
      ++connections;
    } else if (kind == u"flooded") {
      flooded = true;
      floodSent = event[u"sent"].toInteger();
    }
  }
}

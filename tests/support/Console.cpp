#include "support/Console.h"

#include <QDir>
#include <QFile>
#include <QProcess>

Console::Console() : environment(QProcessEnvironment::systemEnvironment())
{
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder(QStringLiteral("runtime")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/cache"));
  environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  environment.insert(QStringLiteral("USER"), QStringLiteral("Owner"));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
}

QString Console::Folder(const QString& name) const
{
  const QString path = m_home.path() + u'/' + name;
  QDir().mkpath(path);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

void Console::Run(const QStringList& script, const QStringList& arguments)
{
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(TUNZEL_BINARY),
                QStringList{QStringLiteral("--console"), QStringLiteral("--raw")} + arguments);
  process.waitForStarted(30000);
  for (const QString& line : script)
    process.write((line + u'\n').toUtf8());
  process.closeWriteChannel();
  // Generous: a script with waits takes as long as its waits, and the machines are shared.
  finished = process.waitForFinished(120000);
  if (!finished)
    process.kill();
  process.waitForFinished(10000);
  exitCode = process.exitCode();
  out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  err = QString::fromUtf8(process.readAllStandardError());
}

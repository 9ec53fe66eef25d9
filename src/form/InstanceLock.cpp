/*
 * Picks a lock file and lets one process hold it through QLockFile. The constructor settles the
 * path: a given file is used as it stands, while an empty one sends Folder through the runtime
 * directory and then the cache directory. When no folder will do, no lock object is made and the
 * reason waits in m_problem. TryLock then answers false only for a lock held elsewhere, and
 * reports other failures before answering true.
 */
#include "form/InstanceLock.h"

#include "system/diagnostics/ReportOnce.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("tunzel.lock");

/** Whether `dir` is a directory of this user that nobody else can write; the reason when not. */
bool OwnPrivateDir(const QString& dir, QString& why)
{
  struct stat st {};
  if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
    why = QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = QStringLiteral("%1 is not a folder").arg(dir);
    return false;
  }
  if (st.st_uid != ::getuid()) {
    why = QStringLiteral("%1 belongs to another user").arg(dir);
    return false;
  }
  // Either write bit is enough to refuse: mode 0700 masked with 0022 gives 0 and passes, while
  // 0775 leaves 0020 and fails.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = QStringLiteral("%1 can be written by other users").arg(dir);
    return false;
  }
  return true;
}

/** `dir` with every missing folder made, the last one for this user alone. */
bool MakePrivateDir(const QString& dir, QString& why)
{
  const QString parent = QFileInfo(dir).absolutePath();
  if (!QDir().mkpath(parent)) {
    why = QStringLiteral("%1 cannot be made").arg(parent);
    return false;
  }
  // A folder that already exists counts as success here, since mkdir leaves its owner and mode as
  // they were. The check that follows decides whether it will do.
  if (::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) != 0 && errno != EEXIST) {
    why = QStringLiteral("mkdir %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return OwnPrivateDir(dir, why);
}

QString CacheDir()
{
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative path is passed over like an unset one, because it would name a different folder for
  // each working directory.
  if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
    return cache;
  const QString home = qEnvironmentVariable("HOME");
  return home.isEmpty() || !QDir::isAbsolutePath(home) ? QString() : home + QStringLiteral("/.cache");
}

} // namespace

QString InstanceLock::Folder(QString* error)
{
  QString why;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && OwnPrivateDir(runtime, why))
    return QDir::cleanPath(runtime);
  const QString cache = CacheDir();
  if (cache.isEmpty())
    why = QStringLiteral("neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME names a folder");
  else if (QString dir = QDir::cleanPath(cache + QStringLiteral("/tunzel")); MakePrivateDir(dir, why))
    return dir;
  // The reason is handed out only when both choices fail. A rejected runtime directory followed by
  // a usable cache folder leaves `error` untouched.
  if (error)
    *error = why;
  return QString();
}

InstanceLock::InstanceLock(const QString& file) : m_path(file)
{
  if (m_path.isEmpty()) {
    const QString dir = Folder(&m_problem);
    if (!dir.isEmpty())
      m_path = dir + u'/' + kLockName;
  }
  if (m_path.isEmpty())
    return;
  m_lock = std::make_unique<QLockFile>(m_path);
  // Only a lock whose process is gone is stale; a live one is never broken, however old.
  m_lock->setStaleLockTime(0);
}

// Defined here, where QLockFile is a complete type, as the unique_ptr needs that to delete it.
InstanceLock::~InstanceLock() = default;

QString InstanceLock::Dir() const { return m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath(); }

bool InstanceLock::TryLock()
{
  // Asking again while this process holds the lock succeeds without a second attempt. The timeout
  // of 0 makes a first attempt return at once instead of waiting for the holder.
  if (m_lock && (m_lock->isLocked() || m_lock->tryLock(0)))
    return true;
  if (m_lock && m_lock->error() == QLockFile::LockFailedError)
    return false;
  // Without a lock object, m_problem still holds the constructor's reason and is kept.
  if (m_lock)
    m_problem = m_lock->error() == QLockFile::PermissionError
                    ? QStringLiteral("%1 cannot be written").arg(m_path)
                    : QStringLiteral("%1 cannot be read or written").arg(m_path);
  if (!m_problem.isEmpty()) {
    platform::ReportOnce("lock", "the one-instance lock cannot be taken", m_problem.toStdString(),
                         "running without it");
    m_problem.clear();
  }
  return true;
}

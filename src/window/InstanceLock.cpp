#include "window/InstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

InstanceLock::InstanceLock(const QString& file)
{
  QString path = file;
  if (path.isEmpty()) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
      dir = QDir::tempPath();
    path = dir + QStringLiteral("/tunzel.lock");
  }
  m_lock = std::make_unique<QLockFile>(path);
  // Only a lock whose process is gone is stale; a live one is never broken, however old.
  m_lock->setStaleLockTime(0);
}

// Defined here because the header only declares QLockFile, and unique_ptr needs the complete type
// to delete it. Deleting it also releases a held lock.
InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryLock() { return m_lock->isLocked() || m_lock->tryLock(0); }

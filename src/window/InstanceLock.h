#pragma once

#include <QString>

#include <memory>

class QLockFile;

/**
 * At most one running tunzel per user: a lock file in the user's runtime directory. A lock left by
 * a process that is gone is taken over.
 */
class InstanceLock {
public:
  /** `file`: the lock file; empty means $XDG_RUNTIME_DIR/tunzel.lock (or the temp directory). */
  explicit InstanceLock(const QString& file = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /** True when this process now holds the lock; false when another running instance does. */
  bool TryLock();

private:
  std::unique_ptr<QLockFile> m_lock;
};

#pragma once

#include <QString>

#include <memory>

class QLockFile;

/**
 * At most one running tunzel per user: a lock file in a folder that only the user can write, the
 * user's runtime directory when it is usable, otherwise tunzel's folder in the user's cache
 * directory, made for it with access for the user alone. A shared temporary folder is never used,
 * so nobody else can plant a lock that keeps tunzel from starting. A lock left by a process that is
 * gone is taken over.
 */
class InstanceLock {
public:
  /** `file`: the lock file; empty means tunzel.lock in Folder(). */
  explicit InstanceLock(const QString& file = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /**
   * The folder of this user's lock: $XDG_RUNTIME_DIR when it is an absolute path to a directory of
   * this user that nobody else can write, otherwise $XDG_CACHE_HOME/tunzel (or ~/.cache/tunzel),
   * created with mode 0700 when missing. Empty, with the reason in `error`, when neither is usable.
   */
  static QString Folder(QString* error = nullptr);

  /** The folder that holds the lock file (where a running instance can also be reached). */
  QString Dir() const;

  /**
   * False when another running instance holds the lock; true when this process holds it now, and
   * also when the lock cannot be taken for another reason, which is said on standard error once:
   * a lock that cannot work must not keep the program from running.
   */
  bool TryLock();

private:
  QString m_path;
  QString m_problem;
  std::unique_ptr<QLockFile> m_lock;
};

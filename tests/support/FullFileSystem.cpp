/*
 * Mounts a small tmpfs for a test, uses up its space through one filler file and detaches it at
 * the end. The constructor leaves either the mounted flag set or a reason why not, and throws
 * nothing itself. Fill and Free work on the path without looking at that flag, so a test checks
 * Mounted first.
 */
#include "support/FullFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

/** Big enough for a settings file and its folder, small enough to fill at once. */
const char* const kMountOptions = "size=256k,nr_inodes=64,mode=0755";

QString FillerPath(const QString& folder) { return folder + QStringLiteral("/filler"); }

} // namespace

FullFileSystem::FullFileSystem(const QString& at) : m_path(at.isEmpty() ? m_folder.path() : at)
{
  if (!at.isEmpty())
    QDir().mkpath(at);
  if (!m_folder.isValid()) {
    m_whyNot = QStringLiteral("no temporary folder to mount on");
    return;
  }
  if (::mount("tmpfs", QFile::encodeName(Path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, kMountOptions) != 0) {
    m_whyNot = QStringLiteral("cannot mount a tmpfs here (") + QString::fromLocal8Bit(std::strerror(errno)) +
               QStringLiteral("); the test needs the right to mount, as root in CI");
    return;
  }
  m_mounted = true;
}

FullFileSystem::~FullFileSystem()
{
  // Runs before the members go, so the mount is off the temporary folder when QTemporaryDir
  // removes it. MNT_DETACH works even while a file there is still open.
  if (m_mounted)
    ::umount2(QFile::encodeName(Path()).constData(), MNT_DETACH);
}

bool FullFileSystem::Fill()
{
  const int fd =
      ::open(QFile::encodeName(FillerPath(Path())).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  static const char block[4096] = {};
  bool full = false;
  for (;;) {
    const ssize_t wrote = ::write(fd, block, sizeof block);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote < 0) {
      // Only a lack of space counts as full; another error ends the loop with false and skips the
      // byte-sized writes.
      full = errno == ENOSPC;
      break;
    }
  }
  // A last partial page: the byte-sized writes take what is left of it.
  while (full) {
    const ssize_t wrote = ::write(fd, block, 1);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote < 0)
      break;
  }
  ::close(fd);
  return full;
}

void FullFileSystem::Free() { QFile::remove(FillerPath(Path())); }

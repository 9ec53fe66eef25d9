/*
 * Finds the on-disk spelling of a path's last component when the path as given cannot be reached,
 * by comparing lower-cased names; the directory part is used as spelled.
 */
#include "system/files/CaseInsensitivePath.h"

#include "system/files/NativeName.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

QString ResolveCaseInsensitive(const QString& path)
{
  const QByteArray native = NativeFileName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0)
    return path;

  // "Data/Foo.PNG" gives "Data" and "foo.png", "/x" gives "/", and a bare name is looked up in
  // ".".
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString dir = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
  const QString wanted = path.mid(slash + 1).toLower();
  if (wanted.isEmpty())
    return path;

  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(NativeFileName(dir).constData()), &::closedir);
  if (!listing)
    return path;
  while (const dirent* entry = ::readdir(listing.get())) {
    const QString name = FileNameFromNative(entry->d_name);
    if (name.toLower() == wanted)
      return path.left(slash + 1) + name;
  }
  return path;
}

} // namespace platform

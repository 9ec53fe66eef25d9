/*
 * Lists the .mp3 files of one directory, sorted without regard to case, together with one selected
 * index. SetPath makes the path absolute and calls Refresh, which reads the directory anew and
 * drops the selection. Both Refresh and SetListIndex end by calling onChanged when it is set.
 */
#include "library/FileList.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>
#include <numeric>
#include <vector>

namespace {

bool EndsInMp3(const char* name, std::size_t length)
{
  // The length test comes first, so the pointer never falls before the name's start.
  return length >= 4 && strncasecmp(name + length - 4, ".mp3", 4) == 0;
}

} // namespace

QStringList FileList::ReadDirectory(const QString& directory)
{
  QStringList names;
  const QByteArray native = QFile::encodeName(directory);
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(native.constData()), &::closedir);
  if (!listing)
    return names;
  const int dirFd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::size_t length = std::strlen(entry->d_name);
    if (!EndsInMp3(entry->d_name, length))
      continue;
    bool isFile = entry->d_type == DT_REG;
    // Some file systems give no type in the entry, so those are asked with fstatat too.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // A link counts as what it points to; a dangling one is no file.
      struct stat st {};
      isFile = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (isFile)
      names.append(QFile::decodeName(QByteArray(entry->d_name, static_cast<qsizetype>(length))));
  }

  // Sort on case-folded keys made once, rather than folding both sides of every comparison.
  std::vector<QString> keys;
  keys.reserve(static_cast<std::size_t>(names.size()));
  for (const QString& name : names)
    keys.push_back(name.toCaseFolded());
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  // Positions are sorted, not names: b.mp3, A.mp3 give the order 1, 0. Names equal once folded
  // keep their directory order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  QStringList sorted;
  sorted.reserve(names.size());
  for (std::size_t i : order)
    sorted.append(names.at(static_cast<qsizetype>(i)));
  return sorted;
}

void FileList::SetPath(const QString& directory)
{
  // Empty stays empty, since QDir would take it as the current directory.
  m_path = directory.isEmpty() ? QString() : QDir::cleanPath(QDir(directory).absolutePath());
  Refresh();
}

void FileList::Refresh()
{
  m_entries = m_path.isEmpty() ? QStringList() : ReadDirectory(m_path);
  m_index = -1;
  Changed();
}

QString FileList::List(int index) const
{
  return index >= 0 && index < m_entries.size() ? m_entries.at(index) : QString();
}

void FileList::SetListIndex(int index)
{
  // With 3 entries, both 3 and -5 clear the selection to -1.
  m_index = index >= 0 && index < m_entries.size() ? index : -1;
  Changed();
}

void FileList::Changed()
{
  if (onChanged)
    onChanged();
}

#include "form/FileList.h"

#include "system/files/NativeName.h"
#include "text/NameOrder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

/** Whether the name of `length` bytes ends in one of `extensions`, ASCII letters in any case. */
bool EndsInOneOf(const char* name, std::size_t length, const std::vector<std::string>& extensions)
{
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
    return length >= extension.size() &&
           strncasecmp(name + length - extension.size(), extension.data(), extension.size()) == 0;
  });
}

} // namespace

QStringList FileList::ReadDirectory(const QString& directory) const
{
  std::vector<std::string> extensions;
  for (const QString& extension : m_extensions)
    extensions.push_back(extension.toStdString());

  const QByteArray native = platform::NativeFileName(directory);
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(native.constData()), &::closedir);
  if (!listing)
    return {};

  // The names are gathered as raw bytes in one block, and their case-folded sort keys in another,
  // so that sorting a large directory walks compact memory.
  struct Entry {
    std::size_t name;   // offset in `raw`
    std::size_t length; // bytes
    std::size_t key;    // offset in `keys`
    std::size_t keyLength;
  };
  std::string raw;
  std::u16string keys;
  std::vector<Entry> entries;
  const int dirFd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::size_t length = std::strlen(entry->d_name);
    if (!EndsInOneOf(entry->d_name, length, extensions))
      continue;
    bool isFile = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // A link counts as what it points to; a dangling one is no file.
      struct stat st {};
      isFile = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (!isFile)
      continue;
    const QString key = NameOrderKey(platform::ShownFileName(
        platform::FileNameFromNative(QByteArrayView(entry->d_name, static_cast<qsizetype>(length)))));
    entries.push_back({raw.size(), length, keys.size(), static_cast<std::size_t>(key.size())});
    raw.append(entry->d_name, length);
    keys.append(reinterpret_cast<const char16_t*>(key.utf16()), static_cast<std::size_t>(key.size()));
  }

  const auto keyOf = [&](const Entry& e) { return std::u16string_view(keys).substr(e.key, e.keyLength); };
  const auto nameOf = [&](const Entry& e) { return std::string_view(raw).substr(e.name, e.length); };
  // Names equal but for case keep one order from read to read, whatever order the disk gives.
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const int byKey = keyOf(a).compare(keyOf(b));
    return byKey != 0 ? byKey < 0 : nameOf(a) < nameOf(b);
  });
  std::u16string().swap(keys); // sorted: the keys' memory goes before the names are decoded

  // Decoded in list order, so that the names lie in memory in the order in which lookups read them.
  QStringList sorted;
  sorted.reserve(static_cast<qsizetype>(entries.size()));
  for (const Entry& e : entries)
    sorted.append(platform::FileNameFromNative(QByteArrayView(raw.data() + e.name, static_cast<qsizetype>(e.length))));
  return sorted;
}

void FileList::SetPath(const QString& directory)
{
  m_path = directory.isEmpty() ? QString() : QDir::cleanPath(QDir(directory).absolutePath());
  Refresh();
}

void FileList::Refresh()
{
  // The old list goes before the new one is read, so that a large directory is never held twice;
  // nobody reads the list meanwhile (Changed comes after). What the reading freed is handed back to
  // the system, lest repeated reads keep the high-water mark of each.
  m_entries = QStringList();
  m_index = -1;
  if (!m_path.isEmpty())
    m_entries = ReadDirectory(m_path);
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
  Changed();
}

QString FileList::List(int index) const
{
  return index >= 0 && index < m_entries.size() ? m_entries.at(index) : QString();
}

void FileList::SetListIndex(int index)
{
  m_index = index >= 0 && index < m_entries.size() ? index : -1;
  Changed();
}

void FileList::Changed()
{
  if (onChanged)
    onChanged();
}

// The tag reader on a file of any bytes, under either code page: a file without "TAG" 128 bytes
// before its end has no tag; a tagged file gives every field trimmed of spaces, never empty, and
// no longer than its bytes.

#include "../FuzzInput.h"
#include "../FuzzTarget.h"
#include "../FuzzText.h"

#include "commands/library/TagReader.h"
#include "system/win32/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QString kNoTag = QStringLiteral("[none]");
const QString kEmpty = QStringLiteral("n/a");

const QString& Folder()
{
  static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tunzel-fuzz-tags-XXXXXX"));
  static const QString path = folder.path();
  return path;
}

void CheckField(const QString& field, qsizetype width, bool tagged)
{
  if (!tagged) {
    FUZZ_CHECK(field == kNoTag, fuzz::Shown(field));
    return;
  }
  FUZZ_CHECK(!field.isEmpty(), "an empty field");
  FUZZ_CHECK(field == kEmpty || (!field.startsWith(u' ') && !field.endsWith(u' ')), fuzz::Shown(field));
  // One byte gives at most one character in 1252, and at most one U+FFFD in UTF-8.
  FUZZ_CHECK(field.size() <= width || field == kEmpty, fuzz::Shown(field));
}

} // namespace

TUNZEL_FUZZ_TARGET(tagreader)(const std::uint8_t* data, std::size_t size)
{
  fuzz::Input in(data, size);
  const int codePage = in.Flag() ? win32::kUtf8CodePage : win32::kWesternCodePage;
  const bool upperCaseOnDisk = in.Flag();
  const QByteArray bytes = in.Rest();

  // The library names files in lower case; the disk may spell them otherwise.
  const QString onDisk = Folder() + (upperCaseOnDisk ? QStringLiteral("/Song.MP3") : QStringLiteral("/song.mp3"));
  QFile::remove(Folder() + QStringLiteral("/Song.MP3"));
  QFile::remove(Folder() + QStringLiteral("/song.mp3"));
  QFile file(onDisk);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    std::abort(); // the scratch folder itself failed, which is no finding
  file.close();

  win32::SetAnsiCodePage(codePage);
  SetTagFile(Folder() + QStringLiteral("/song.mp3"));
  const bool tagged = bytes.size() >= 128 && bytes.sliced(bytes.size() - 128).startsWith("TAG");
  CheckField(TagTitle(), 30, tagged);
  CheckField(TagAlbum(), 30, tagged);
  CheckField(TagYear(), 4, tagged);
  CheckField(TagComment(), 30, tagged);
  win32::SetAnsiCodePage(win32::kWesternCodePage);
  return 0;
}

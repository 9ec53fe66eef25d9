#include "commands/library/TagReader.h"

#include "system/diagnostics/ReportOnce.h"
#include "system/files/CaseInsensitivePath.h"
#include "system/files/NativeName.h"
#include "system/win32/CodePage.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qsizetype kTagSize = 128;
const QByteArray kMarker = QByteArrayLiteral("TAG");
const QString kNoTag = QStringLiteral("[none]");
const QString kEmptyField = QStringLiteral("n/a");

QString g_tagFile;

/** Where a field stands in the tag block. */
struct Field {
  qsizetype offset;
  qsizetype width;
};
constexpr Field kTitle{3, 30};
constexpr Field kAlbum{63, 30};
constexpr Field kYear{93, 4};
constexpr Field kComment{97, 30}; // all 30 bytes, also the one some tags use for a track number

void Report(const char* call, const QString& path, int error)
{
  platform::ReportOnce("library", std::string(call) + "(" + platform::NativeFileName(path).toStdString() + ")",
                       std::strerror(error));
}

/** An open file descriptor, closed with its owner. */
class ReadOnlyFile {
public:
  /**
   * Opens `path` for reading if it is a regular file. The open never waits (a FIFO or a device
   * would wait for a writer or a carrier for ever), and the kind of file is taken from the opened
   * descriptor, so a file swapped for another kind after the listing is refused too.
   */
  explicit ReadOnlyFile(const QString& path)
      : m_path(path),
        m_fd(::open(platform::NativeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
  {
    if (m_fd < 0) {
      Report("open", m_path, errno);
      return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
      Report("fstat", m_path, errno);
    else if (!S_ISREG(st.st_mode))
      platform::ReportOnce("library", platform::NativeFileName(m_path).toStdString(), "not a regular file",
                           "its tag is not read");
    else
      return;
    ::close(std::exchange(m_fd, -1));
  }
  ~ReadOnlyFile()
  {
    if (m_fd >= 0 && ::close(m_fd) != 0)
      Report("close", m_path, errno);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }

  /** The last `size` bytes of the file; empty when it is shorter or cannot be read. */
  QByteArray ReadEnd(qsizetype size) const
  {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
      Report("fstat", m_path, errno);
      return {};
    }
    if (st.st_size < size)
      return {};
    QByteArray bytes(size, '\0');
    qsizetype done = 0;
    while (done < size) {
      const ssize_t got = ::pread(m_fd, bytes.data() + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(st.st_size - size + done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        Report("pread", m_path, errno);
        return {};
      }
      if (got == 0)
        return {}; // the file shrank meanwhile
      done += got;
    }
    return bytes;
  }

private:
  QString m_path;
  int m_fd;
};

/** The tag block of the chosen file; 128 spaces when it cannot be read. */
QByteArray ReadTagBlock()
{
  QByteArray block(kTagSize, ' ');
  // The library names its files in lower case; the disk may spell them otherwise.
  const ReadOnlyFile file(platform::ResolveCaseInsensitive(g_tagFile));
  if (file.IsOpen()) {
    const QByteArray end = file.ReadEnd(kTagSize);
    if (end.size() == kTagSize)
      block = end;
  }
  return block;
}

QString ReadField(Field field)
{
  const QByteArray block = ReadTagBlock();
  if (!block.startsWith(kMarker))
    return kNoTag;
  // Only spaces are trimmed: a field padded with zero bytes keeps them.
  const QByteArray bytes = block.mid(field.offset, field.width);
  qsizetype begin = 0;
  qsizetype end = bytes.size();
  while (begin < end && bytes[begin] == ' ')
    ++begin;
  while (end > begin && bytes[end - 1] == ' ')
    --end;
  if (begin == end)
    return kEmptyField;
  return win32::FromAnsi(bytes.sliced(begin, end - begin));
}

} // namespace

void SetTagFile(const QString& path) { g_tagFile = path; }

QString TagTitle() { return ReadField(kTitle); }
QString TagAlbum() { return ReadField(kAlbum); }
QString TagYear() { return ReadField(kYear); }
QString TagComment() { return ReadField(kComment); }

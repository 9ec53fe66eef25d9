#include "platform/stream/SongTitle.h"

#include "system/files/CaseInsensitivePath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stream {

namespace {

constexpr qsizetype kV1Size = 128;
constexpr qsizetype kHeaderSize = 10;

std::uint32_t BigEndian(const QByteArray& bytes, qsizetype at, int count)
{
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/** Seven bits a byte, as ID3v2 writes its sizes. */
std::uint32_t Syncsafe(const QByteArray& bytes, qsizetype at)
{
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = value << 7U | (static_cast<unsigned char>(bytes[at + i]) & 0x7FU);
  return value;
}

/** Undoes the unsynchronisation: every 0x00 after 0xFF is the writer's, not the tag's. */
QByteArray Resynchronised(const QByteArray& bytes)
{
  QByteArray out;
  out.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0')
      ++i;
  }
  return out;
}

QString Tidy(QString text)
{
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      c = u' ';
  return text.simplified();
}

/** The first value of a text frame's body: its encoding byte, then the text. */
QString FrameText(const QByteArray& body)
{
  if (body.isEmpty())
    return {};
  const auto encoding = static_cast<unsigned char>(body[0]);
  QByteArray text = body.mid(1);
  if (encoding == 1 || encoding == 2) {
    // UTF-16, with a byte-order mark (1) or big-endian without (2); a value ends at a 16-bit zero.
    qsizetype end = 0;
    while (end + 1 < text.size() && !(text[end] == '\0' && text[end + 1] == '\0'))
      end += 2;
    text.truncate(end);
    QStringDecoder decoder(encoding == 2 ? QStringConverter::Utf16BE : QStringConverter::Utf16,
                           QStringConverter::Flag::ConvertInvalidToNull);
    return Tidy(decoder.decode(text));
  }
  if (const qsizetype end = text.indexOf('\0'); end >= 0)
    text.truncate(end);
  return Tidy(encoding == 3 ? QString::fromUtf8(text) : QString::fromLatin1(text));
}

/**
 * A frame's body as its text: its group byte and its length before unsynchronisation taken off, and
 * the unsynchronisation of ID3v2.4 undone. False for a compressed or encrypted frame, not read.
 */
bool FrameBody(int version, unsigned format, bool unsynchronised, QByteArray& body)
{
  if ((version == 3 && (format & 0xC0U) != 0) || (version == 4 && (format & 0x0CU) != 0))
    return false;
  if (version == 3 && (format & 0x20U) != 0)
    body.remove(0, 1); // the group
  if (version != 4)
    return true;
  if ((format & 0x40U) != 0)
    body.remove(0, 1); // the group
  if ((format & 0x01U) != 0)
    body.remove(0, 4); // the length before unsynchronisation
  if ((format & 0x02U) != 0 || unsynchronised)
    body = Resynchronised(body);
  return true;
}

/** Where the first frame of a tag's frames stands: after its extended header, if it has one. */
qsizetype FirstFrame(const QByteArray& tag, unsigned flags, int version)
{
  if ((flags & 0x40U) == 0 || version < 3 || tag.size() < 4)
    return 0;
  return version == 3 ? 4 + static_cast<qsizetype>(BigEndian(tag, 0, 4)) : static_cast<qsizetype>(Syncsafe(tag, 0));
}

/** The size of the body of the frame at `at`, as ID3v2 `version` writes it. */
qsizetype FrameSize(const QByteArray& tag, qsizetype at, int version)
{
  if (version == 2)
    return BigEndian(tag, at + 3, 3);
  return version == 3 ? BigEndian(tag, at + 4, 4) : Syncsafe(tag, at + 4);
}

/** The artist and title of the ID3v2 tag at the start of `head`, if it has one. */
SongTags ReadV2(const QByteArray& head)
{
  SongTags tags;
  if (head.size() < kHeaderSize || !head.startsWith("ID3"))
    return tags;
  const int version = static_cast<unsigned char>(head[3]);
  const auto flags = static_cast<unsigned char>(head[5]);
  if (version < 2 || version > 4)
    return tags;
  QByteArray tag = head.mid(kHeaderSize, Syncsafe(head, 6));
  if ((flags & 0x80U) != 0 && version < 4)
    tag = Resynchronised(tag);
  qsizetype at = FirstFrame(tag, flags, version);
  const int idSize = version == 2 ? 3 : 4;
  const int frameHeader = version == 2 ? 6 : 10;
  while (at + frameHeader <= tag.size() && tag[at] != '\0') {
    const QByteArray id = tag.mid(at, idSize);
    const qsizetype size = FrameSize(tag, at, version);
    const auto format = version == 2 ? 0U : static_cast<unsigned char>(tag[at + 9]);
    QByteArray body = tag.mid(at + frameHeader, size);
    at += frameHeader + size;
    if (!FrameBody(version, format, (flags & 0x80U) != 0, body))
      continue;
    if (tags.title.isEmpty() && (id == "TIT2" || id == "TT2"))
      tags.title = FrameText(body);
    else if (tags.artist.isEmpty() && (id == "TPE1" || id == "TP1"))
      tags.artist = FrameText(body);
  }
  return tags;
}

/** A field of the ID3v1 tag: its bytes up to the first zero, in Latin-1. */
QString V1Field(const QByteArray& tail, qsizetype offset)
{
  QByteArray field = tail.mid(offset, 30);
  if (const qsizetype end = field.indexOf('\0'); end >= 0)
    field.truncate(end);
  return Tidy(QString::fromLatin1(field));
}

/** Reads at most `size` bytes at `offset`; fewer where the file ends. */
QByteArray ReadAt(int fd, off_t offset, qsizetype size)
{
  QByteArray bytes(size, '\0');
  qsizetype done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<std::size_t>(size - done), offset + done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

} // namespace

SongTags ReadSongTags(const QByteArray& head, const QByteArray& tail)
{
  SongTags tags = ReadV2(head);
  if (tail.size() == kV1Size && tail.startsWith("TAG")) {
    if (tags.title.isEmpty())
      tags.title = V1Field(tail, 3);
    if (tags.artist.isEmpty())
      tags.artist = V1Field(tail, 33);
  }
  return tags;
}

QString SongTitle(const QString& path, const QStringList& extensions)
{
  // The library names its files in lower case; the disk may spell them otherwise.
  const QString onDisk = platform::ResolveCaseInsensitive(path);
  QString name = QFileInfo(onDisk).fileName();
  for (const QString& extension : extensions) {
    if (name.endsWith(extension, Qt::CaseInsensitive)) {
      name.chop(extension.size());
      break;
    }
  }
  SongTags tags;
  const int fd = ::open(QFile::encodeName(onDisk).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      QByteArray head = ReadAt(fd, 0, kHeaderSize);
      if (head.startsWith("ID3") && head.size() == kHeaderSize)
        head += ReadAt(fd, kHeaderSize, std::min<qsizetype>(Syncsafe(head, 6), kMostRead));
      const QByteArray tail = st.st_size >= kV1Size ? ReadAt(fd, st.st_size - kV1Size, kV1Size) : QByteArray();
      tags = ReadSongTags(head, tail);
    }
    ::close(fd);
  }
  if (tags.title.isEmpty())
    return Tidy(name);
  return tags.artist.isEmpty() ? tags.title : tags.artist + QStringLiteral(" - ") + tags.title;
}

} // namespace stream

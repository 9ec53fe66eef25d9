#include "system/win32/CodePage.h"

#include "system/diagnostics/ReportOnce.h"

#include <QSysInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace win32 {

namespace {

std::atomic<int> g_codePage{kWesternCodePage};

constexpr const char* kUnicodeName = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

const char* IconvName(int codePage) { return codePage == kUtf8CodePage ? "UTF-8" : "CP1252"; }

/** The bytes that code page 1252 leaves undefined; Windows maps each to the character of its number. */
bool IsUndefinedIn1252(unsigned value)
{
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

/** One iconv conversion descriptor, closed with its owner. */
class Converter {
public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
  {
    if (!Valid())
      platform::ReportOnce("code page", std::string("iconv_open(\"") + to + "\", \"" + from + "\")",
                           std::strerror(errno));
  }
  ~Converter()
  {
    if (Valid())
      iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  /** Converts what it can; returns 0 when all input is consumed, else the errno of the stop. */
  int Convert(char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft)
  {
    if (iconv(m_cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
      return 0;
    return errno;
  }
  void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t m_cd;
};

enum Direction { kToAnsi = 0, kFromAnsi = 1 };

/**
 * The converter of this thread for a code page and direction, opened on first use. Returns null
 * when iconv cannot open it; that is reported once, when it is first tried.
 */
Converter* ConverterFor(int codePage, Direction direction)
{
  thread_local std::array<std::unique_ptr<Converter>, 4> cache;
  auto& slot = cache[(codePage == kUtf8CodePage ? 2 : 0) + direction];
  if (!slot) {
    const char* ansi = IconvName(codePage);
    slot = direction == kToAnsi ? std::make_unique<Converter>(ansi, kUnicodeName)
                                : std::make_unique<Converter>(kUnicodeName, ansi);
  }
  return slot->Valid() ? slot.get() : nullptr;
}

/**
 * The length of the longest start of `bytes` that could begin a well-formed UTF-8 sequence, at
 * least 1: an invalid or cut-off sequence of that length is replaced by a single U+FFFD.
 */
std::size_t InvalidUtf8Length(const unsigned char* bytes, std::size_t size)
{
  const unsigned char lead = bytes[0];
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      secondLow = 0xA0;
    else if (lead == 0xED)
      secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      secondLow = 0x90;
    else if (lead == 0xF4)
      secondHigh = 0x8F;
  } else {
    return 1;
  }
  std::size_t valid = 1;
  while (valid < length && valid < size) {
    const unsigned char low = valid == 1 ? secondLow : 0x80;
    const unsigned char high = valid == 1 ? secondHigh : 0xBF;
    if (bytes[valid] < low || bytes[valid] > high)
      break;
    ++valid;
  }
  return valid;
}

/** Makes room for at least `needed` more units of output, keeping what was written. */
template <typename Buffer>
void Grow(Buffer& buffer, char*& out, std::size_t& outLeft, std::size_t unitSize, std::size_t needed)
{
  char* const begin = reinterpret_cast<char*>(buffer.data());
  const std::size_t used = static_cast<std::size_t>(out - begin);
  const qsizetype units = buffer.size();
  buffer.resize(units + units / 2 + static_cast<qsizetype>(needed));
  char* const newBegin = reinterpret_cast<char*>(buffer.data());
  out = newBegin + used;
  outLeft = static_cast<std::size_t>(buffer.size()) * unitSize - used;
}

/** Gives back the unused end of `buffer`, and its memory when most of it went unused. */
template <typename Buffer>
void Finish(Buffer& buffer, qsizetype units)
{
  buffer.resize(units);
  if (buffer.capacity() > 2 * units + 64)
    buffer.squeeze();
}

} // namespace

void SetAnsiCodePage(int codePage) { g_codePage.store(codePage == kUtf8CodePage ? kUtf8CodePage : kWesternCodePage); }

int AnsiCodePage() { return g_codePage.load(); }

QByteArray ToAnsi(const QString& text)
{
  const int codePage = AnsiCodePage();
  Converter* converter = ConverterFor(codePage, kToAnsi);
  if (!converter)
    return codePage == kUtf8CodePage ? text.toUtf8() : text.toLatin1();
  converter->Reset();

  // Room for the longest result, so that the usual text goes through in one call.
  QByteArray bytes;
  bytes.resize(text.size() * (codePage == kUtf8CodePage ? 3 : 1));
  const char16_t* const units = reinterpret_cast<const char16_t*>(text.utf16());
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
  std::size_t inLeft = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
  char* out = bytes.data();
  std::size_t outLeft = static_cast<std::size_t>(bytes.size());

  while (inLeft > 0) {
    const int error = converter->Convert(in, inLeft, out, outLeft);
    if (error == 0)
      break;
    if (error == E2BIG) {
      Grow(bytes, out, outLeft, 1, inLeft);
      continue;
    }
    // The character at `in` cannot be written in the code page (or is an unpaired surrogate).
    const qsizetype at = (in - reinterpret_cast<const char*>(units)) / qsizetype(sizeof(char16_t));
    const QChar c(units[at]);
    std::size_t skipped = 1;
    char written = '?';
    if (c.isHighSurrogate() && at + 1 < text.size() && QChar(units[at + 1]).isLowSurrogate())
      skipped = 2;
    else if (codePage == kWesternCodePage && IsUndefinedIn1252(c.unicode()))
      written = static_cast<char>(c.unicode());
    if (outLeft < 1)
      Grow(bytes, out, outLeft, 1, inLeft);
    *out++ = written;
    --outLeft;
    in += skipped * sizeof(char16_t);
    inLeft -= skipped * sizeof(char16_t);
  }
  Finish(bytes, out - bytes.data());
  return bytes;
}

QString FromAnsi(const QByteArray& bytes)
{
  const int codePage = AnsiCodePage();
  Converter* converter = ConverterFor(codePage, kFromAnsi);
  if (!converter)
    return codePage == kUtf8CodePage ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
  converter->Reset();

  // Neither code page gives more than one UTF-16 unit per byte.
  QString text;
  text.resize(bytes.size());
  char* in = const_cast<char*>(bytes.constData());
  std::size_t inLeft = static_cast<std::size_t>(bytes.size());
  char* out = reinterpret_cast<char*>(text.data());
  std::size_t outLeft = static_cast<std::size_t>(text.size()) * sizeof(char16_t);

  while (inLeft > 0) {
    const int error = converter->Convert(in, inLeft, out, outLeft);
    if (error == 0)
      break;
    if (error == E2BIG) {
      Grow(text, out, outLeft, sizeof(char16_t), inLeft);
      continue;
    }
    // The bytes at `in` are no character of the code page.
    const auto* const at = reinterpret_cast<const unsigned char*>(in);
    std::size_t skipped = 1;
    char16_t written = u'\uFFFD';
    if (codePage == kUtf8CodePage)
      skipped = InvalidUtf8Length(at, inLeft);
    else if (IsUndefinedIn1252(*at))
      written = *at;
    if (outLeft < sizeof(char16_t))
      Grow(text, out, outLeft, sizeof(char16_t), inLeft);
    std::memcpy(out, &written, sizeof written);
    out += sizeof written;
    outLeft -= sizeof written;
    in += skipped;
    inLeft -= skipped;
  }
  Finish(text, (out - reinterpret_cast<char*>(text.data())) / qsizetype(sizeof(char16_t)));
  return text;
}

} // namespace win32

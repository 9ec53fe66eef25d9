#include "system/files/NativeName.h"

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/**
 * The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and values past
 * U+10FFFF are not), and its code point; 0 when there is none.
 */
int Sequence(QByteArrayView bytes, qsizetype at, char32_t& point)
{
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  int length = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size())
    return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i)))
      return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return 0;
  return length;
}

bool IsEscape(char16_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

} // namespace

QString FileNameFromNative(QByteArrayView bytes)
{
  QString name;
  name.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      name.append(QChar(lead));
      ++i;
      continue;
    }
    char32_t point = 0;
    if (const int length = Sequence(bytes, i, point); length > 0) {
      name.append(QString::fromUcs4(&point, 1));
      i += length;
    } else {
      name.append(QChar(char16_t(kEscapeBase + lead)));
      ++i;
    }
  }
  return name;
}

QByteArray NativeFileName(const QString& name)
{
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype run = 0; // the start of the text not yet encoded
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name.at(i).unicode();
    // A lone low surrogate only: one that follows a high surrogate is half of a character.
    if (IsEscape(c) && (i == 0 || !name.at(i - 1).isHighSurrogate())) {
      bytes.append(QStringView(name).sliced(run, i - run).toUtf8());
      bytes.append(static_cast<char>(c - kEscapeBase));
      run = i + 1;
    }
  }
  bytes.append(QStringView(name).sliced(run).toUtf8());
  return bytes;
}

QString ShownFileName(const QString& name)
{
  bool plain = true;
  for (const QChar c : name)
    if (c.unicode() >= 0x80) {
      plain = false;
      break;
    }
  if (plain)
    return name;
  QString shown = name;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (IsEscape(shown.at(i).unicode()) && (i == 0 || !shown.at(i - 1).isHighSurrogate()))
      shown[i] = QChar::ReplacementCharacter;
  return shown;
}

} // namespace platform

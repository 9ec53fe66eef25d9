#include "system/settings/IniFile.h"

#include <QStringDecoder>

#include <utility>

namespace platform {

namespace {

const QString kTopLevel = QStringLiteral("General");

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
int HexValue(char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; }

/** `bytes` as UTF-8, a byte order mark at their start kept as the character it is. */
QString FromUtf8(const QByteArray& bytes)
{
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder(bytes);
}

/**
 * A key or section name as written: letters, digits, "_", "-" and "." as they are, "/" as "\", the
 * rest "%XX" or "%UXXXX".
 */
QByteArray EscapedKey(const QString& key)
{
  QByteArray out;
  for (const QChar qc : key) {
    const char16_t c = qc.unicode();
    if (c == u'/') {
      out += '\\';
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'-' || c == u'.') {
      out += static_cast<char>(c);
    } else if (c <= 0xFF) {
      out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    } else {
      out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
  }
  return out;
}

QString UnescapedKey(const QByteArray& key)
{
  QString out;
  QByteArray plain;
  const auto flush = [&] { out += FromUtf8(std::exchange(plain, {})); };
  for (qsizetype i = 0; i < key.size(); ++i) {
    const char c = key.at(i);
    const auto hexAt = [&](qsizetype from, qsizetype count) -> int {
      if (from + count > key.size())
        return -1;
      int value = 0;
      for (qsizetype k = from; k < from + count; ++k) {
        if (!IsHexDigit(static_cast<unsigned char>(key.at(k))))
          return -1;
        value = value * 16 + HexValue(static_cast<unsigned char>(key.at(k)));
      }
      return value;
    };
    if (c == '\\') {
      plain += '/';
    } else if (c == '%' && i + 1 < key.size() && key.at(i + 1) == 'U' && hexAt(i + 2, 4) >= 0) {
      flush();
      out += QChar(static_cast<char16_t>(hexAt(i + 2, 4)));
      i += 5;
    } else if (c == '%' && hexAt(i + 1, 2) >= 0) {
      flush();
      out += QChar(static_cast<char16_t>(hexAt(i + 1, 2)));
      i += 2;
    } else {
      plain += c;
    }
  }
  flush();
  return out;
}

/** A text value as written: escapes for controls, quotes around one with ";", "," or "=" or spaces at its ends. */
QByteArray EscapedValue(const QString& text)
{
  // A leading "@" marks a typed value; a text that begins with one gets a second.
  const QString value = text.startsWith(u'@') ? u'@' + text : text;
  QByteArray out;
  bool quoted = false;
  bool hexFollows = false; // after "\x41" or "\0" a hex digit would be read as part of it
  const auto hexEscape = [&](char16_t c) {
    out += "\\x" + QByteArray::number(c, 16);
    hexFollows = true;
  };
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value.at(i).unicode();
    if (c == u';' || c == u',' || c == u'=')
      quoted = true;
    if (hexFollows && IsHexDigit(c)) {
      hexEscape(c);
      continue;
    }
    hexFollows = false;
    switch (c) {
    case u'\0':
      out += "\\0";
      hexFollows = true;
      break;
    case u'\a':
      out += "\\a";
      break;
    case u'\b':
      out += "\\b";
      break;
    case u'\f':
      out += "\\f";
      break;
    case u'\n':
      out += "\\n";
      break;
    case u'\r':
      out += "\\r";
      break;
    case u'\t':
      out += "\\t";
      break;
    case u'\v':
      out += "\\v";
      break;
    case u'"':
    case u'\\':
      out += '\\';
      out += static_cast<char>(c);
      break;
    default:
      if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
        out += value.mid(i, 2).toUtf8();
        ++i;
      } else if (c < 0x20 || c == 0x7F || QChar::isSurrogate(c)) {
        hexEscape(c); // a control, or half a character, which has no UTF-8 form
      } else {
        out += QStringView(value).mid(i, 1).toUtf8();
      }
    }
  }
  if (quoted || out.startsWith(' ') || out.endsWith(' '))
    out = '"' + out + '"';
  return out;
}

bool IsOctalDigit(QChar c) { return c >= u'0' && c <= u'7'; }

/** The character of the escape whose letter (after the backslash) is at `i` of `s`; `i` is left at its last character.
 */
QChar Unescaped(const QString& s, qsizetype& i)
{
  const char16_t e = s.at(i).unicode();
  switch (e) {
  case u'a':
    return u'\a';
  case u'b':
    return u'\b';
  case u'f':
    return u'\f';
  case u'n':
    return u'\n';
  case u'r':
    return u'\r';
  case u't':
    return u'\t';
  case u'v':
    return u'\v';
  case u'x': {
    char16_t code = 0;
    while (i + 1 < s.size() && IsHexDigit(s.at(i + 1).unicode()))
      code = static_cast<char16_t>(code * 16 + HexValue(s.at(++i).unicode()));
    return code;
  }
  default:
    if (!IsOctalDigit(e))
      return e;
    char16_t code = e - u'0';
    while (i + 1 < s.size() && IsOctalDigit(s.at(i + 1)))
      code = static_cast<char16_t>(code * 8 + (s.at(++i).unicode() - u'0'));
    return code;
  }
}

/** The text of a value read as QSettings reads it, its "@" types undone; nothing for one that holds no text. */
std::optional<QString> UntypedValue(const QString& value)
{
  if (value.startsWith(QStringLiteral("@@")))
    return value.mid(1);
  if (value == u"@Invalid()")
    return std::nullopt;
  // QSettings writes a text that holds a zero as "@String(...)".
  for (const QString& wrapped : {QStringLiteral("@String("), QStringLiteral("@ByteArray(")})
    if (value.startsWith(wrapped) && value.endsWith(u')'))
      return value.mid(wrapped.size(), value.size() - wrapped.size() - 1);
  if (value.startsWith(QStringLiteral("@Variant(")))
    return std::nullopt; // a binary value, no text
  return value;
}

/** The text of a value as written (spaces at its ends removed); nothing for one that holds no text. */
std::optional<QString> UnescapedValue(const QByteArray& bytes)
{
  const QString s = FromUtf8(bytes);
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c == u'"')
      continue; // quotes only keep what is between them as it is
    if (c == u'\\' && i + 1 < s.size())
      out += Unescaped(s, ++i);
    else
      out += c;
  }
  return UntypedValue(out);
}

/** The line of `bytes` that starts at `start`, without its line break; `start` is moved to the next. */
QByteArray NextLine(const QByteArray& bytes, qsizetype& start)
{
  qsizetype end = start;
  while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
    ++end;
  QByteArray line = bytes.mid(start, end - start);
  start = end + (end + 1 < bytes.size() && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n' ? 2 : 1);
  return line;
}

} // namespace

IniFile::IniFile(const QByteArray& bytes)
{
  QString section;
  bool sectionReadable = true;
  int number = 0;
  // A byte order mark, which some editors write, begins the file and is no part of its first line.
  m_byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
  for (qsizetype start = m_byteOrderMark ? 3 : 0; start < bytes.size();) {
    Line line{Kind::Other, NextLine(bytes, start), {}, {}, {}};
    ++number;
    if (Read(line, section, sectionReadable)) {
      m_lines.push_back(std::move(line));
    } else if (m_unreadable++ == 0) {
      m_firstUnreadable = number;
    }
  }
}

bool IniFile::Read(Line& line, QString& section, bool& sectionReadable)
{
  const QByteArray text = line.bytes.trimmed();
  if (!line.bytes.isValidUtf8())
    return false;
  if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
    return true; // a blank line or a comment
  if (text.startsWith('[')) {
    sectionReadable = text.endsWith(']') && text.size() > 1;
    if (!sectionReadable)
      return false;
    const QByteArray name = text.mid(1, text.size() - 2).trimmed();
    // "[General]" is the top level; a section of that name is written "[%General]".
    section = name == "General" ? QString() : name == "%General" ? kTopLevel : UnescapedKey(name);
    line.kind = Kind::Section;
    line.section = section;
    return true;
  }
  const qsizetype equals = text.indexOf('=');
  line.key = equals > 0 ? UnescapedKey(text.left(equals).trimmed()) : QString();
  // An entry under a header that could not be read belongs nowhere that is known.
  if (!sectionReadable || line.key.isEmpty())
    return false;
  line.kind = Kind::Entry;
  line.section = section;
  line.value = UnescapedValue(text.mid(equals + 1).trimmed());
  return true;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const
{
  for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
    if (it->kind == Kind::Entry && it->section == section && it->key == key)
      return it->value;
  return std::nullopt;
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
  Line entry{Kind::Entry, EscapedKey(key) + '=' + EscapedValue(value), section, key, value};
  const auto same = [&](const Line& line) {
    return line.kind == Kind::Entry && line.section == section && line.key == key;
  };
  std::size_t last = m_lines.size();
  for (std::size_t i = 0; i < m_lines.size(); ++i)
    if (same(m_lines[i]))
      last = i;
  if (last < m_lines.size()) {
    // The value's last line, the one that is read, takes the new value; earlier ones would only mislead.
    m_lines[last] = std::move(entry);
    for (std::size_t i = last; i-- > 0;)
      if (same(m_lines[i]))
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  // A new key goes after the last line of its section; a new section at the end.
  std::size_t after = 0; // top-level lines stand before the first section header
  bool found = section.isEmpty();
  QString current;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].kind == Kind::Section)
      current = m_lines[i].section;
    if (current == section) {
      after = i + 1;
      found = true;
    }
  }
  if (!found) {
    after = m_lines.size();
    const QByteArray name = section == kTopLevel ? QByteArray("%General") : EscapedKey(section);
    m_lines.push_back(Line{Kind::Section, '[' + name + ']', section, {}, {}});
    ++after;
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after), std::move(entry));
}

QByteArray IniFile::Bytes() const
{
  QByteArray out = m_byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const Line& line : m_lines)
    out += line.bytes + '\n';
  return out;
}

} // namespace platform

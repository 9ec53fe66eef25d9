#include "platform/roomhtml/RoomHtmlReader.h"

#include <algorithm>
#include <utility>

namespace roomhtml {

namespace {

constexpr qsizetype kLongestEntity = 10;

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(QChar c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

/** The number of a character reference ("#8250", "#x203A"); nothing when it is not one. */
std::optional<char32_t> CharacterNumber(QStringView name)
{
  if (name.size() < 2 || name.at(0) != u'#')
    return std::nullopt;
  const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
  const QStringView digits = name.mid(hex ? 2 : 1);
  if (digits.isEmpty())
    return std::nullopt;
  char32_t code = 0;
  for (const QChar c : digits) {
    if (hex ? !IsHexDigit(c) : !IsDigit(c))
      return std::nullopt;
    const char32_t digit = IsDigit(c) ? c.unicode() - u'0' : (c.unicode() | 0x20) - u'a' + 10;
    code = code * (hex ? 16 : 10) + digit;
    if (code > 0x10FFFF)
      return std::nullopt; // at most ten characters, so this stops long before an overflow
  }
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
    return std::nullopt;
  return code;
}

} // namespace

QString Tag::Value(QStringView attribute) const
{
  for (const Attribute& a : attributes)
    if (a.name == attribute)
      return a.value.trimmed();
  return QString();
}

std::optional<QString> DecodeEntity(QStringView name)
{
  static const std::pair<QStringView, QStringView> kNamed[] = {
      {u"lt", u"<"}, {u"gt", u">"}, {u"amp", u"&"}, {u"quot", u"\""}, {u"apos", u"'"}, {u"nbsp", u"\u00A0"},
  };
  for (const auto& [entity, text] : kNamed)
    if (name == entity)
      return text.toString();
  if (const std::optional<char32_t> code = CharacterNumber(name))
    return QString::fromUcs4(&*code, 1);
  return std::nullopt;
}

namespace {

/** The entity that starts at `at` (an "&") in `text`, decoded, with `end` set past its ";". */
std::optional<QString> EntityAt(QStringView text, qsizetype at, qsizetype& end)
{
  const qsizetype limit = std::min(text.size(), at + 2 + kLongestEntity);
  for (qsizetype p = at + 1; p < limit; ++p) {
    if (text.at(p) != u';')
      continue;
    std::optional<QString> decoded = DecodeEntity(text.mid(at + 1, p - at - 1));
    if (decoded)
      end = p + 1;
    return decoded;
  }
  return std::nullopt;
}

} // namespace

QString DecodeEntities(QStringView text)
{
  // Entities only: a "<" in an attribute's value starts no tag.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    qsizetype end = i;
    if (text.at(i) == u'&')
      if (const std::optional<QString> decoded = EntityAt(text, i, end)) {
        out += *decoded;
        i = end;
        continue;
      }
    out += text.at(i++);
  }
  return out;
}

namespace {

/** Reads one tag from its "<" on; each step leaves `p` past what it read. */
class TagScanner {
public:
  TagScanner(QStringView html, qsizetype at) : m_s(html), m_p(at + 1) {}

  /** The tag, with `end` set past its ">"; nothing when the "<" starts no tag. */
  std::optional<Tag> Read(qsizetype& end)
  {
    SkipSpaces(true);
    if (At(u'!'))
      return Declaration(end);
    if (At(u'/')) {
      m_tag.closing = true;
      ++m_p;
      SkipSpaces(true);
    }
    if (!More() || !IsAsciiLetter(m_s.at(m_p)))
      return std::nullopt;
    m_tag.name = Take([](QChar c) { return IsAsciiLetter(c) || IsDigit(c); }).toString().toLower();
    for (;;) {
      Take([](QChar c) { return IsSpace(c) || c == u'/'; });
      if (!More())
        return std::nullopt;
      if (At(u'>')) {
        end = m_p + 1;
        return std::move(m_tag);
      }
      std::optional<Attribute> attribute = ReadAttribute();
      if (!attribute)
        return std::nullopt;
      m_tag.attributes.push_back(std::move(*attribute));
    }
  }

private:
  bool More() const { return m_p < m_s.size(); }
  bool At(QChar c) const { return More() && m_s.at(m_p) == c; }

  /** The run of characters from `p` on that `fits`. */
  template <typename Fits>
  QStringView Take(Fits fits)
  {
    const qsizetype from = m_p;
    while (More() && fits(m_s.at(m_p)))
      ++m_p;
    return m_s.mid(from, m_p - from);
  }

  /** Spaces; between "<" and the name they make the tag a spaced one. */
  void SkipSpaces(bool marksTag)
  {
    if (!Take(IsSpace).isEmpty() && marksTag)
      m_tag.spaced = true;
  }

  /** A comment or declaration: nothing in it is read, it ends at the first ">". */
  std::optional<Tag> Declaration(qsizetype& end)
  {
    const qsizetype close = m_s.indexOf(u'>', m_p + 1);
    if (close < 0)
      return std::nullopt;
    m_tag.name = QStringLiteral("!");
    end = close + 1;
    return std::move(m_tag);
  }

  /** A name, and "=" and a value if they follow; nothing when the line ends inside it. */
  std::optional<Attribute> ReadAttribute()
  {
    const QStringView name = Take([](QChar c) { return !IsSpace(c) && c != u'=' && c != u'>' && c != u'/'; });
    Attribute attribute{name.toString().toLower(), QString()};
    SkipSpaces(false);
    if (!At(u'='))
      return attribute;
    ++m_p;
    SkipSpaces(false);
    if (!More())
      return std::nullopt;
    const QChar quote = m_s.at(m_p);
    if (quote == u'"' || quote == u'\'') {
      const qsizetype close = m_s.indexOf(quote, m_p + 1);
      if (close < 0)
        return std::nullopt;
      attribute.value = DecodeEntities(m_s.mid(m_p + 1, close - m_p - 1));
      m_p = close + 1;
    } else {
      attribute.value = DecodeEntities(Take([](QChar c) { return !IsSpace(c) && c != u'>'; }));
    }
    return attribute;
  }

  QStringView m_s;
  qsizetype m_p;
  Tag m_tag;
};

} // namespace

std::optional<Tag> Reader::TagAt(qsizetype at, qsizetype& end) const { return TagScanner(m_html, at).Read(end); }

bool Reader::Next(Token& token)
{
  const qsizetype n = m_html.size();
  if (m_at >= n)
    return false;
  token.decoded.clear();
  token.tag = Tag();
  qsizetype end = m_at;
  const QChar c = m_html.at(m_at);
  if (c == u'<') {
    if (std::optional<Tag> tag = TagAt(m_at, end)) {
      token.kind = Token::Kind::Tag;
      token.tag = std::move(*tag);
      token.raw = m_html.mid(m_at, end - m_at);
      m_at = end;
      return true;
    }
  } else if (c == u'&') {
    if (std::optional<QString> decoded = EntityAt(m_html, m_at, end)) {
      token.kind = Token::Kind::Entity;
      token.decoded = std::move(*decoded);
      token.raw = m_html.mid(m_at, end - m_at);
      m_at = end;
      return true;
    }
  }
  // Text up to the next "<" or "&" that may start something; this one, if it is one, did not.
  end = m_at + 1;
  while (end < n && m_html.at(end) != u'<' && m_html.at(end) != u'&')
    ++end;
  token.kind = Token::Kind::Text;
  token.raw = m_html.mid(m_at, end - m_at);
  m_at = end;
  return true;
}

} // namespace roomhtml

#include "widgets/clientwindow/RoomLineHtml.h"

#include "platform/roomhtml/RoomHtmlReader.h"
#include "text/RoomText.h"
#include "text/ShownCharacters.h"

#include <QColor>
#include <QRegularExpression>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace clientwindow {

namespace {

enum class Kind { Font, Bold, Italic, Underline, Link };

/** An element that is open in the output, with the start tag that opened it. */
struct Element {
  Kind kind;
  QString start;
};

// Deeper nesting than this is never needed by a chat line; further start tags are dropped, which
// keeps the work for one line in proportion to its length.
constexpr std::size_t kMaxOpen = 16;

// Controls could move text or end the line, bidirectional controls turn the text after them
// around, and the line and paragraph separators would start a line of their own in the view, where
// it could pose as another member's line.
void AppendText(QString& out, QStringView text) { AppendHtmlText(out, text, &shown::ReplacedInTranscript, true); }

/** A colour as "#rrggbb", from "#rgb", "#rrggbb", the same without "#", or a colour's name. */
std::optional<QString> Colour(const QString& value)
{
  static const QRegularExpression hex(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
  static const QRegularExpression name(QStringLiteral("^[a-zA-Z]{3,20}$"));
  if (const auto match = hex.match(value); match.hasMatch())
    return QColor(u'#' + match.captured(1)).name();
  if (name.match(value).hasMatch() && QColor::isValidColorName(value))
    return QColor::fromString(value).name();
  return std::nullopt;
}

/** An http or https address with a host, fully encoded; nothing for any other kind of link. */
std::optional<QString> LinkTarget(const QString& href)
{
  const QUrl url(href, QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty())
    return std::nullopt;
  if (url.scheme() != u"http" && url.scheme() != u"https")
    return std::nullopt;
  return url.toString(QUrl::FullyEncoded);
}

QString EndTag(Kind kind)
{
  switch (kind) {
  case Kind::Font:
    return QStringLiteral("</font>");
  case Kind::Bold:
    return QStringLiteral("</b>");
  case Kind::Italic:
    return QStringLiteral("</i>");
  case Kind::Underline:
    return QStringLiteral("</u>");
  case Kind::Link:
    return QStringLiteral("</a>");
  }
  return QString();
}

std::optional<Kind> KindOf(const QString& tagName)
{
  if (tagName == u"font")
    return Kind::Font;
  if (tagName == u"b")
    return Kind::Bold;
  if (tagName == u"i")
    return Kind::Italic;
  if (tagName == u"u")
    return Kind::Underline;
  if (tagName == u"a")
    return Kind::Link;
  return std::nullopt;
}

/** The output and the elements open in it. */
class Writer {
public:
  void Text(QStringView text) { AppendText(m_out, text); }

  void Open(Kind kind, QString start)
  {
    if (m_open.size() >= kMaxOpen)
      return;
    m_out += start;
    m_open.push_back({kind, std::move(start)});
  }

  /**
   * Closes the innermost open element of `kind`. Elements opened inside it are closed with it and
   * opened again after it, so the output stays well-formed whatever order the line closes in.
   * False when no such element is open.
   */
  bool Close(Kind kind)
  {
    std::size_t k = m_open.size();
    while (k > 0 && m_open[k - 1].kind != kind)
      --k;
    if (k == 0)
      return false;
    const std::size_t index = k - 1;
    for (std::size_t j = m_open.size(); j > index; --j)
      m_out += EndTag(m_open[j - 1].kind);
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t j = index; j < m_open.size(); ++j)
      m_out += m_open[j].start;
    return true;
  }

  QString Finish()
  {
    while (!m_open.empty()) {
      m_out += EndTag(m_open.back().kind);
      m_open.pop_back();
    }
    return std::move(m_out);
  }

private:
  QString m_out;
  std::vector<Element> m_open;
};

/** Writes `tag` as markup; false when it is not one that is kept, so it is to be shown as text. */
bool WriteTag(Writer& out, const roomhtml::Tag& tag)
{
  const std::optional<Kind> kind = KindOf(tag.name);
  if (!kind)
    return false;
  if (tag.closing) {
    out.Close(*kind); // a closing tag that matches nothing is dropped
    return true;
  }
  switch (*kind) {
  case Kind::Font: {
    const std::optional<QString> colour = Colour(tag.Value(u"color"));
    out.Open(Kind::Font, colour ? QStringLiteral("<font color=\"%1\">").arg(*colour) : QStringLiteral("<font>"));
    return true;
  }
  case Kind::Bold:
    out.Open(Kind::Bold, QStringLiteral("<b>"));
    return true;
  case Kind::Italic:
    out.Open(Kind::Italic, QStringLiteral("<i>"));
    return true;
  case Kind::Underline:
    out.Open(Kind::Underline, QStringLiteral("<u>"));
    return true;
  case Kind::Link: {
    const std::optional<QString> target = LinkTarget(tag.Value(u"href"));
    if (!target)
      return false;
    out.Close(Kind::Link); // links do not nest: a new one ends the one before
    out.Open(Kind::Link, QStringLiteral("<a href=\"%1\">").arg(target->toHtmlEscaped()));
    return true;
  }
  }
  return false;
}

} // namespace

QString RoomLineHtml(const QString& line)
{
  Writer out;
  roomhtml::Reader reader(line);
  roomhtml::Token token;
  while (reader.Next(token)) {
    switch (token.kind) {
    case roomhtml::Token::Kind::Text:
      out.Text(token.raw);
      break;
    case roomhtml::Token::Kind::Entity:
      out.Text(token.decoded);
      break;
    case roomhtml::Token::Kind::Tag:
      // Only tags written as HTML writes them are kept; "< a" and the like are shown as typed.
      if (token.tag.spaced || !WriteTag(out, token.tag))
        out.Text(token.raw);
      break;
    }
  }
  return out.Finish();
}

QString PlainHtml(const QString& text)
{
  QString out;
  AppendText(out, text);
  return out;
}

} // namespace clientwindow

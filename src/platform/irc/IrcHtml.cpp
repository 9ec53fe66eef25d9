#include "platform/irc/IrcHtml.h"

#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcTextWriter.h"

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace irc {

namespace {

constexpr QChar kReplacement = u'\xFFFD';

std::optional<int> FontColour(const QString& tag)
{
  static const QRegularExpression colour(
      QStringLiteral("\\bcolor\\s*=\\s*[\"']?\\s*#?([0-9a-f]{6}|[0-9a-f]{3})(?![0-9a-f])"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = colour.match(tag);
  if (!match.hasMatch())
    return std::nullopt;
  QString hex = match.captured(1);
  if (hex.size() == 3)
    hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  const uint rgb = hex.toUInt(nullptr, 16);
  return NearestIrcColour(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>(rgb & 0xFF));
}

QString LinkAddress(const QString& tag)
{
  static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto match = href.match(tag);
  if (!match.hasMatch())
    return QString();
  for (int group = 1; group <= 3; ++group)
    if (match.hasCaptured(group))
      return match.captured(group).trimmed();
  return QString();
}

/**
 * The tag that opens at `i`: its text between "<" and ">" (spaces after "<" allowed, as in
 * "< a href=...>"), with `end` set to the ">". Nothing when no tag starts there; a "<" that starts
 * none is text.
 */
std::optional<QString> TagAt(const QString& html, qsizetype i, qsizetype& end)
{
  qsizetype j = i + 1;
  while (j < html.size() && html[j] == u' ')
    ++j;
  if (j >= html.size() || !(html[j].isLetter() || html[j] == u'/' || html[j] == u'!'))
    return std::nullopt;
  QChar quote;
  for (qsizetype k = j; k < html.size(); ++k) {
    const QChar c = html[k];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if ((c == u'"' || c == u'\'') && k > j && html[k - 1] == u'=') {
      quote = c;
    } else if (c == u'>') {
      end = k;
      return html.mid(j, k - j).trimmed();
    }
  }
  return std::nullopt;
}

/** The tag's name, lower-cased, with a leading "/" for a closing tag ("/ a" reads as "/a"). */
QString TagName(const QString& tag)
{
  QString name;
  qsizetype k = 0;
  if (k < tag.size() && tag[k] == u'/') {
    name += u'/';
    ++k;
    while (k < tag.size() && tag[k] == u' ')
      ++k;
  }
  while (k < tag.size() && (tag[k].isLetterOrNumber() || tag[k] == u'!' || tag[k] == u'-'))
    name += tag[k++].toLower();
  return name;
}

/** The entity that starts at `i` ("&amp;", "&#8250;", "&#x203A;"), decoded, with `end` at its ";". */
std::optional<QString> EntityAt(const QString& html, qsizetype i, qsizetype& end)
{
  const qsizetype semicolon = html.indexOf(u';', i);
  if (semicolon < 0 || semicolon - i > 10)
    return std::nullopt;
  const QString name = html.mid(i + 1, semicolon - i - 1);
  end = semicolon;
  if (name == u"amp")
    return QStringLiteral("&");
  if (name == u"lt")
    return QStringLiteral("<");
  if (name == u"gt")
    return QStringLiteral(">");
  if (name == u"quot")
    return QStringLiteral("\"");
  if (name == u"apos")
    return QStringLiteral("'");
  if (name == u"nbsp")
    return QStringLiteral(" ");
  if (name.startsWith(u'#')) {
    bool ok = false;
    const uint code =
        name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      const char32_t c = code;
      return QString::fromUcs4(&c, 1);
    }
  }
  return std::nullopt;
}

/** The room's HTML turned into IRC text, tag by tag. */
class HtmlRenderer {
public:
  QString Render(const QString& html)
  {
    for (qsizetype i = 0; i < html.size(); ++i) {
      const QChar c = html[i];
      qsizetype end = i;
      if (c == u'<') {
        if (auto tag = TagAt(html, i, end)) {
          Tag(*tag);
          i = end;
          continue;
        }
      } else if (c == u'&') {
        if (auto decoded = EntityAt(html, i, end)) {
          Text(*decoded);
          i = end;
          continue;
        }
      }
      if (c.isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate()) {
        Text(html.mid(i, 2));
        ++i;
        continue;
      }
      Text(QString(c));
    }
    CloseLink();
    return m_out.out;
  }

private:
  void Tag(const QString& tag)
  {
    const QString name = TagName(tag);
    if (name == u"b" || name == u"strong") {
      if (m_bold++ == 0)
        m_out.Code(QString(kIrcBold));
    } else if (name == u"/b" || name == u"/strong") {
      if (m_bold > 0 && --m_bold == 0)
        m_out.Code(QString(kIrcBold));
    } else if (name == u"font") {
      m_fonts.push_back(FontColour(tag).value_or(-1));
      ShowColour();
    } else if (name == u"/font") {
      if (!m_fonts.empty())
        m_fonts.pop_back();
      ShowColour();
    } else if (name == u"a") {
      CloseLink();
      m_link = LinkAddress(tag);
      m_linkText.clear();
      m_inLink = true;
    } else if (name == u"/a") {
      CloseLink();
    }
  }

  void Text(const QString& text)
  {
    for (qsizetype k = 0; k < text.size(); ++k) {
      const QChar c = text[k];
      if (c == u'\r' || c == u'\n') {
        // A CR LF pair is one break.
        if (!(c == u'\n' && m_afterCr))
          m_out.out += u'\n';
        m_afterCr = c == u'\r';
        continue;
      }
      m_afterCr = false;
      const bool control = (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
      const QString shown = control ? QString(kReplacement) : QString(c);
      if (c.isHighSurrogate() && k + 1 < text.size()) {
        m_out.Text(text.mid(k, 2));
        if (m_inLink)
          m_linkText += text.mid(k, 2);
        ++k;
        continue;
      }
      m_out.Text(shown);
      if (m_inLink)
        m_linkText += shown;
    }
  }

  void ShowColour()
  {
    int colour = -1;
    for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it)
      if (*it >= 0) {
        colour = *it;
        break;
      }
    if (colour == m_shownColour)
      return;
    m_shownColour = colour;
    m_out.Code(colour >= 0 ? IrcColourCode(colour) : QString(kIrcColour));
  }

  void CloseLink()
  {
    if (!m_inLink)
      return;
    m_inLink = false;
    const QString text = m_linkText.trimmed();
    if (m_link.isEmpty() || text == m_link)
      return;
    QString address;
    if (!text.isEmpty())
      address += u' ';
    address += u'<' + m_link + u'>';
    Text(address);
  }

  IrcTextWriter m_out;
  std::vector<int> m_fonts; // the colour of each open font tag, -1 for one that names none
  int m_shownColour = -1;
  int m_bold = 0;
  bool m_inLink = false;
  bool m_afterCr = false;
  QString m_link;
  QString m_linkText;
};

} // namespace

QString RenderForIrc(const QString& html) { return HtmlRenderer().Render(html); }

} // namespace irc

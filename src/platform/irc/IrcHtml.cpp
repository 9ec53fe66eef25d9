/*
 * Turns one string of room HTML into IRC text in a single pass. Render pulls tokens from the
 * reader: text and decoded entities go through Text, tags through Tag, and both write to the same
 * IrcTextWriter. Open bold tags, fonts and the current link are held as members between tokens, so
 * a renderer serves one string, and RenderForIrc makes a new one for each call.
 */
#include "platform/irc/IrcHtml.h"

#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcTextWriter.h"
#include "platform/roomhtml/RoomHtmlReader.h"
#include "text/ShownCharacters.h"

#include <optional>
#include <vector>

namespace irc {

namespace {

constexpr QChar kReplacement = u'\xFFFD';

bool IsHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

/** The IRC colour nearest to the font's "#rgb" or "#rrggbb" colour ("#" optional); nothing for any other. */
std::optional<int> FontColour(const roomhtml::Tag& tag)
{
  QString hex = tag.Value(u"color");
  if (hex.startsWith(u'#'))
    hex.remove(0, 1);
  // Counts only the leading hex digits, so what follows them is ignored: "#ff0000;" still gives
  // six digits, while "red" gives none and is turned down.
  qsizetype digits = 0;
  while (digits < hex.size() && IsHexDigit(hex.at(digits)))
    ++digits;
  if (digits != 3 && digits != 6)
    return std::nullopt;
  hex.truncate(digits);
  // The short form doubles each digit: "f80" becomes "ff8800", that is 255, 136, 0.
  if (hex.size() == 3)
    hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  const uint rgb = hex.toUInt(nullptr, 16);
  return NearestIrcColour(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>(rgb & 0xFF));
}

/** The room's HTML turned into IRC text, tag by tag. */
class HtmlRenderer {
public:
  QString Render(const QString& html)
  {
    roomhtml::Reader reader(html);
    roomhtml::Token token;
    while (reader.Next(token)) {
      switch (token.kind) {
      case roomhtml::Token::Kind::Text:
        Text(token.raw.toString());
        break;
      case roomhtml::Token::Kind::Entity:
        // A non-breaking space is a plain one on IRC, where nothing breaks lines by width.
        Text(token.decoded == u"\u00A0" ? QStringLiteral(" ") : token.decoded);
        break;
      case roomhtml::Token::Kind::Tag:
        Tag(token.tag);
        break;
      }
    }
    // A link still open at the end of the input gets its address here.
    CloseLink();
    return m_out.out;
  }

private:
  void Tag(const roomhtml::Tag& tag)
  {
    const QString name = tag.closing ? u'/' + tag.name : tag.name;
    if (name == u"b" || name == u"strong") {
      // Bold tags are counted because the IRC code is a toggle: in "<b><strong>x</strong></b>"
      // only the outermost pair writes it, and a stray closing tag writes nothing.
      if (m_bold++ == 0)
        m_out.Code(QString(kIrcBold));
    } else if (name == u"/b" || name == u"/strong") {
      if (m_bold > 0 && --m_bold == 0)
        m_out.Code(QString(kIrcBold));
    } else if (name == u"font") {
      // A font without a usable colour is pushed too, as -1, so that its closing tag pops its own
      // entry and not an outer font's.
      m_fonts.push_back(FontColour(tag).value_or(-1));
      ShowColour();
    } else if (name == u"/font") {
      if (!m_fonts.empty())
        m_fonts.pop_back();
      ShowColour();
    } else if (name == u"a") {
      // Links do not nest: a new one first ends the one still open.
      CloseLink();
      m_link = tag.Value(u"href");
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
        // Kept in a member, so a CR and LF that arrive in separate tokens still make one break.
        m_afterCr = c == u'\r';
        continue;
      }
      m_afterCr = false;
      // IRC clients act on the C0 controls and DEL; the rest they show.
      const bool control = shown::IsC0Control(c.unicode()) || c.unicode() == 0x7F;
      const QString shown = control ? QString(kReplacement) : QString(c);
      // Both halves of a surrogate pair are written in one call, so the character is never split.
      if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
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
    // The innermost font that names a colour wins; with none left, the bare colour code ends the
    // colouring.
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
    // Cleared before the address is written, since Text would otherwise add the address to the
    // link's own text.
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

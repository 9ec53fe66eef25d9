#include "platform/console/TerminalText.h"

#include "platform/roomhtml/RoomHtmlReader.h"
#include "text/ShownCharacters.h"

namespace console {

namespace {

constexpr QChar kReplacement = u'\xFFFD';

void AppendShown(QString& out, QStringView text)
{
  for (const QChar c : text)
    out += shown::ActsOnTerminal(c.unicode()) ? kReplacement : c;
}

bool IsHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

/** The escape sequence for a font's "#rrggbb" colour; empty for any other. */
QString ColourEscape(const roomhtml::Tag& tag)
{
  const QString colour = tag.Value(u"color");
  if (colour.size() < 7 || colour.at(0) != u'#')
    return QString();
  for (qsizetype k = 1; k < 7; ++k)
    if (!IsHexDigit(colour.at(k)))
      return QString();
  const uint rgb = colour.mid(1, 6).toUInt(nullptr, 16);
  return QStringLiteral("\x1b[38;2;%1;%2;%3m").arg((rgb >> 16) & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
}

} // namespace

QString TerminalSafe(const QString& text)
{
  QString out;
  out.reserve(text.size());
  AppendShown(out, text);
  return out;
}

QString TerminalText(const QString& html, bool escapes)
{
  QString out;
  out.reserve(html.size());
  bool styled = false;
  roomhtml::Reader reader(html);
  roomhtml::Token token;
  while (reader.Next(token)) {
    switch (token.kind) {
    case roomhtml::Token::Kind::Text:
      AppendShown(out, token.raw);
      break;
    case roomhtml::Token::Kind::Entity:
      AppendShown(out, token.decoded == u"\u00A0" ? QStringLiteral(" ") : token.decoded);
      break;
    case roomhtml::Token::Kind::Tag: {
      // As in the client's window, a tag with a space after its "<" is only text.
      const roomhtml::Tag& tag = token.tag;
      if (tag.spaced) {
        AppendShown(out, token.raw);
      } else if (escapes && !tag.closing && tag.name == u"font") {
        const QString escape = ColourEscape(tag);
        out += escape;
        styled = styled || !escape.isEmpty();
      } else if (escapes && tag.name == u"b") {
        out += tag.closing ? QStringLiteral("\x1b[22m") : QStringLiteral("\x1b[1m");
        styled = styled || !tag.closing;
      }
      break;
    }
    }
  }
  if (styled)
    out += QStringLiteral("\x1b[0m");
  return out;
}

} // namespace console

/*
 * Turns a room line's HTML into terminal text and breaks it into rows. TerminalText walks the
 * reader's tokens and passes text and entities through AppendShown, so the escape sequences in its
 * result are the ones built here from font and bold tags. WrapRows steps over such sequences,
 * which lets it measure text that is already styled. The functions keep no state between calls.
 */
#include "platform/console/TerminalText.h"

#include "platform/roomhtml/RoomHtmlReader.h"
#include "text/ShownCharacters.h"

namespace console {

namespace {

constexpr QChar kReplacement = u'\xFFFD';

// Works on single UTF-16 units and puts out one for each one read, so the result is as long as the
// input.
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
  // The size test comes first, so that at(0) is never asked of an empty value. Whatever follows
  // the seventh character is ignored: "#ff8000zz" counts as "#ff8000".
  if (colour.size() < 7 || colour.at(0) != u'#')
    return QString();
  // Without this check a failed toUInt would give 0, and a malformed colour would come out as
  // black.
  for (qsizetype k = 1; k < 7; ++k)
    if (!IsHexDigit(colour.at(k)))
      return QString();
  const uint rgb = colour.mid(1, 6).toUInt(nullptr, 16);
  // "#ff8000" gives 255, 128 and 0, so the sequence is ESC "[38;2;255;128;0m".
  return QStringLiteral("\x1b[38;2;%1;%2;%3m").arg((rgb >> 16) & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
}

constexpr int kTabStop = 8;

bool IsBlank(char32_t c) { return QChar::isSpace(c) || shown::IsBlankFiller(c); }

bool IsWide(char32_t c)
{
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x231A && c <= 0x231B) || (c >= 0x2329 && c <= 0x232A) ||
         (c >= 0x23E9 && c <= 0x23EC) || (c >= 0x25FD && c <= 0x25FE) || (c >= 0x2614 && c <= 0x2615) ||
         (c >= 0x2648 && c <= 0x2653) || (c >= 0x26AA && c <= 0x26AB) || (c >= 0x26BD && c <= 0x26BE) ||
         (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
         (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

QString CollapseBlanks(const QString& text)
{
  QString out;
  out.reserve(text.size());
  bool blank = false;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate without its partner is taken as a character of its own, so the loop moves on by
    // one unit and never reads past the end.
    const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                           : text.at(i).unicode();
    const qsizetype length = c > 0xFFFF ? 2 : 1;
    if (IsBlank(c)) {
      if (!blank)
        out += u' ';
      // A run at the start or end also leaves one space, since nothing is trimmed: two spaces,
      // "a", a tab and "b" become " a b".
      blank = true;
    } else {
      out += QStringView(text).sliced(i, length);
      blank = false;
    }
    i += length;
  }
  return out;
}

int ColumnsOf(char32_t c)
{
  // NUL is a control character, so the switch below would give it one column.
  if (c == 0)
    return 0;
  switch (QChar::category(c)) {
  case QChar::Mark_NonSpacing:
  case QChar::Mark_Enclosing:
  case QChar::Other_Format:
    return 0;
  default:
    return IsWide(c) ? 2 : 1;
  }
}

QString WrapRows(const QString& line, int columns)
{
  if (columns <= 0)
    return line;
  QString out;
  out.reserve(line.size() + line.size() / qMax(columns, 1) * 2);
  int column = 0;
  for (qsizetype i = 0; i < line.size();) {
    // The console's own escape sequences (colours, bold) take no room.
    if (line.at(i) == u'\x1b' && i + 1 < line.size() && line.at(i + 1) == u'[') {
      // The search starts after the "[", which itself lies between "@" and "~" and would end the
      // sequence at once.
      qsizetype end = i + 2;
      while (end < line.size() && !(line.at(end) >= u'@' && line.at(end) <= u'~'))
        ++end;
      // A sequence that is never finished reaches to the end of the line; qMin keeps the slice
      // inside it.
      end = qMin(end + 1, line.size());
      out += QStringView(line).sliced(i, end - i);
      i = end;
      continue;
    }
    const char32_t c = line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(line.at(i), line.at(i + 1))
                           : line.at(i).unicode();
    const qsizetype length = c > 0xFFFF ? 2 : 1;
    // A tab goes to the next stop: from column 3 to 8, and from 8 to 16.
    const int next = c == u'\t' ? (column / kTabStop + 1) * kTabStop : column + ColumnsOf(c);
    // A character that does not fit starts the next row, as the terminal would put it there; the
    // row after the first at least holds it, however narrow the terminal.
    if (next > columns && column > kTabStop) {
      out += u'\n';
      out += kContinuation;
      column = kTabStop;
      // The tab that caused the break is dropped, because the new row's indentation already takes
      // its place.
      if (c == u'\t') {
        i += length;
        continue;
      }
    }
    out += QStringView(line).sliced(i, length);
    // Computed again because a break has moved the column: with 10 columns, a wide character at
    // column 9 would end at 11, so it starts a row at 8 and ends at 10.
    column = c == u'\t' ? (column / kTabStop + 1) * kTabStop : column + ColumnsOf(c);
    i += length;
  }
  return out;
}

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
        // An unusable colour gives an empty sequence and so needs no reset. A closing font tag
        // writes nothing: the colour holds until the next font colour or the end of the text.
        styled = styled || !escape.isEmpty();
      } else if (escapes && tag.name == u"b") {
        out += tag.closing ? QStringLiteral("\x1b[22m") : QStringLiteral("\x1b[1m");
        styled = styled || !tag.closing;
      }
      break;
    }
    }
  }
  // Without the reset, the colour or bold would run on into whatever is written to the terminal
  // next.
  if (styled)
    out += QStringLiteral("\x1b[0m");
  return out;
}

} // namespace console

/*
 * Makes text fit for a room line; both functions share one control-character test, so they replace
 * the same characters.
 */
#include "text/RoomText.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool BreaksTheLine(QChar c) { return c.unicode() > 0 && c.unicode() < 0x20; }

} // namespace

QString OneLine(const QString& text)
{
  QString out = text;
  for (QChar& c : out)
    if (BreaksTheLine(c))
      c = QChar(kReplacement);
  return out;
}

QString RoomText(const QString& text)
{
  QString out;
  out.reserve(text.size());
  // Reads the source and writes to a separate string, so the ampersand of an inserted entity is
  // not escaped again.
  for (const QChar c : text) {
    switch (c.unicode()) {
    case u'&':
      out += u"&amp;";
      break;
    case u'<':
      out += u"&lt;";
      break;
    case u'>':
      out += u"&gt;";
      break;
    default:
      out += BreaksTheLine(c) ? QChar(kReplacement) : c;
      break;
    }
  }
  return out;
}

/*
 * Makes text fit for a room line: OneLine swaps control characters in a copy, while RoomText has
 * AppendHtmlText do that and the escaping in one pass.
 */
#include "text/RoomText.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool BreaksTheLine(char16_t c) { return c > 0 && c < 0x20; }

} // namespace

QString OneLine(const QString& text)
{
  QString out = text;
  for (QChar& c : out)
    if (BreaksTheLine(c.unicode()))
      c = QChar(kReplacement);
  return out;
}

QString RoomText(const QString& text)
{
  QString out;
  out.reserve(text.size());
  AppendHtmlText(out, text, &BreaksTheLine, false);
  return out;
}

void AppendHtmlText(QString& out, QStringView text, bool (*replaced)(char16_t), bool quotes)
{
  for (const QChar c : text) {
    switch (c.unicode()) {
    // Input must be raw text, since an entity already in it gets its ampersand escaped again.
    case u'&':
      out += u"&amp;";
      break;
    case u'<':
      out += u"&lt;";
      break;
    case u'>':
      out += u"&gt;";
      break;
    case u'"':
      out += quotes ? QStringView(u"&quot;") : QStringView(u"\"");
      break;
    default:
      // The test sees single UTF-16 units, so a surrogate pair survives only if neither half is
      // picked.
      out += replaced(c.unicode()) ? QChar(kReplacement) : c;
      break;
    }
  }
}

#include "widgets/clientwindow/TranscriptRows.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace clientwindow {

bool IsBlank(QChar c)
{
  if (c.isSpace())
    return true;
  switch (c.unicode()) {
  case 0x115F: // Hangul choseong filler
  case 0x1160: // Hangul jungseong filler
  case 0x180E: // Mongolian vowel separator
  case 0x200B: // zero width space
  case 0x2800: // Braille pattern blank
  case 0x3164: // Hangul filler
  case 0xFFA0: // halfwidth Hangul filler
    return true;
  default:
    return false;
  }
}

void CollapseBlanks(const QTextBlock& block)
{
  const QString text = block.text();
  QTextCursor cursor(block);
  // From the end backwards, so that the positions still to come stay where they were.
  for (qsizetype end = text.size(); end > 0;) {
    if (!IsBlank(text.at(end - 1))) {
      --end;
      continue;
    }
    qsizetype start = end - 1;
    while (start > 0 && IsBlank(text.at(start - 1)))
      --start;
    if (end - start > 1 || text.at(start) != u' ') {
      cursor.setPosition(block.position() + static_cast<int>(start));
      cursor.setPosition(block.position() + static_cast<int>(end), QTextCursor::KeepAnchor);
      cursor.insertText(QStringLiteral(" "));
    }
    end = start;
  }
}

QTextBlockFormat RowFormat(int indent)
{
  QTextBlockFormat format;
  format.setLeftMargin(indent);
  format.setTextIndent(-indent);
  return format;
}

} // namespace clientwindow

/*
 * Keeps blanks and wrapped rows from passing for a new line, by editing the block's text and by
 * supplying a hanging indent.
 */
#include "widgets/clientwindow/TranscriptRows.h"

#include "text/ShownCharacters.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace clientwindow {

bool IsBlank(QChar c) { return c.isSpace() || shown::IsBlankFiller(c.unicode()); }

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
    // A lone plain space is left unedited; a lone tab is replaced, and in "a\t b" the run from 1
    // to 3 becomes one space.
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
  // Cancels the margin for the first row only: with indent 20 it starts at 0, wrapped rows at 20.
  format.setTextIndent(-indent);
  return format;
}

} // namespace clientwindow

#pragma once

#include <QChar>

class QTextBlock;
class QTextBlockFormat;

namespace clientwindow {

/**
 * Whether `c` shows as blank space: the spaces and tabs of every width (U+3000 among them) and the
 * characters that draw nothing but take room.
 */
bool IsBlank(QChar c);

/**
 * Replaces each run of blank characters in the block (the room line as shown) by one plain space,
 * so that no line can push its text to the start of a row of its own with blanks.
 */
void CollapseBlanks(const QTextBlock& block);

/**
 * The format of a room line's block: the first row, which starts with the speaker's name, at the
 * left edge; every row it wraps onto indented by `indent` pixels, so that no wrapped row looks like
 * the start of another speaker's line.
 */
QTextBlockFormat RowFormat(int indent);

} // namespace clientwindow

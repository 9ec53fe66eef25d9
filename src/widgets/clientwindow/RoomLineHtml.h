#pragma once

#include <QString>

namespace clientwindow {

/**
 * A room line's HTML as the client window may show it: only font colours, bold, italic, underline
 * and http/https links are kept as markup; every other tag, and every "<" that does not open a tag,
 * is shown as the text it is. The result is well-formed: closing tags that match nothing are
 * dropped, and whatever is still open at the end is closed, so one line's formatting never reaches
 * the next. Common entities are decoded; control characters are shown as U+FFFD. Runs of spaces
 * survive only inside an element styled white-space: pre-wrap, which the caller provides.
 */
QString RoomLineHtml(const QString& line);

/** `text` as plain text in HTML: everything escaped, control characters shown as U+FFFD. */
QString PlainHtml(const QString& text);

} // namespace clientwindow

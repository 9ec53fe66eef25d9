#pragma once

// A file's name or a tag's field, made fit for a room line. The room renders each line as HTML and
// ends a line at a line break, so a name is text, never markup, and never more than one line.

#include <QString>
#include <QStringView>

/**
 * `text` with every C0 control but the zero character (tab, CR, LF and the rest) replaced by
 * U+FFFD, so that it stays on one line. A zero character stays: the client ends the line there.
 */
QString OneLine(const QString& text);

/**
 * `text` as a reply shows a name or a tag field: on one line (OneLine), with "&", "<" and ">"
 * written as "&amp;", "&lt;" and "&gt;", so that every client shows it as it stands and it can
 * never open a tag.
 */
QString RoomText(const QString& text);

/**
 * Appends `text` to `out` as the text of an HTML document: "&", "<" and ">" (and '"' when `quotes`)
 * as their entities, and each character that `replaced` picks as U+FFFD. The one writer of HTML
 * text for the replies and the client window's transcript, each with its own choice of characters.
 */
void AppendHtmlText(QString& out, QStringView text, bool (*replaced)(char16_t), bool quotes);

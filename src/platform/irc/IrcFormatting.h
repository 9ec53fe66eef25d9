#pragma once

#include <QString>
#include <QStringList>

namespace irc {

/** The nearest of the sixteen standard IRC colours (0 white, 1 black, ... 15 light grey) to an RGB colour. */
int NearestIrcColour(int red, int green, int blue);

/**
 * `text` without IRC formatting: bold (\x02), colour (\x03 with up to two digits, a comma and up to
 * two more), hex colour (\x04), reset (\x0F), reverse (\x16), italic (\x1D), underline (\x1F),
 * strike-through (\x1E) and monospace (\x11). A comma or digits after a colour that are not part
 * of it stay.
 */
QString StripIrcFormatting(const QString& text);

/**
 * A member's IRC text as a line of the room's HTML: every character of it text (escaped, so that
 * no tag or entity of the member's is ever read as markup), and IRC's bold, italic, underline and
 * colours (the sixteen standard foreground colours) as the room's own `<b>`, `<i>`, `<u>` and
 * `<font color>`; reset ends them all. Other codes (background, hex colours, reverse, strike-through,
 * monospace) are left out.
 */
QString IrcTextToHtml(const QString& text);

/**
 * Splits IRC text into messages of at most `maxBytes` bytes of UTF-8 each, in order. A message
 * ends at a "\n" (which is dropped) or where the next character would not fit: never inside a
 * character, a surrogate pair or a formatting code, and before a space when one stands in the
 * second half of the message; the space then opens the next message, since servers drop the spaces
 * that end one. Each message opens with the colour and styles in force where it starts, so it reads
 * as that part of the line did. Messages holding no text are left out.
 */
QStringList SplitIrcText(const QString& text, int maxBytes);

} // namespace irc

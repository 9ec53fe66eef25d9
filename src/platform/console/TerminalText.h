#pragma once

#include <QString>

namespace console {

/**
 * A room line's HTML as a terminal shows it: tags removed (one written "< a ...", with a space
 * after its "<", stays as the text it is), entities decoded, and, when `escapes` is set, font
 * colours and bold as ANSI escape sequences. What the line itself holds goes through TerminalSafe.
 */
QString TerminalText(const QString& html, bool escapes);

/**
 * `text` with every character a terminal would act on instead of showing it replaced by U+FFFD
 * (platform::ActsOnTerminal: the C0 controls but tab, DEL, the C1 controls and the bidirectional
 * controls). Such a text can never move the cursor, start a line of its own, talk to the terminal
 * or turn the rest of the output around.
 */
QString TerminalSafe(const QString& text);

} // namespace console

#pragma once

#include <QString>

namespace console {

/**
 * A room line's HTML as a terminal shows it: tags removed, the common entities decoded, and, when
 * `escapes` is set, font colours and bold as ANSI escape sequences. Control characters other than
 * tab are shown as U+FFFD, so a line can never move the cursor or start a line of its own.
 */
QString TerminalText(const QString& html, bool escapes);

} // namespace console

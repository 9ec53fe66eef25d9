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

/**
 * `text` with every run of blanks (spaces, tabs, the other Unicode spaces and the blank-looking
 * fillers) shown as one space, as the client window shows it: a member cannot push text to a place
 * of their choosing on the row.
 */
QString CollapseBlanks(const QString& text);

/** The columns a terminal gives `c`: 0 for a combining or format character, 2 for a wide one, else 1. */
int ColumnsOf(char32_t c);

/** The indentation of every row that continues a line: a tab, so that it starts past the speakers' column. */
inline constexpr char16_t kContinuation = u'\t';

/**
 * `line` (one room line as the console writes it, its own escape sequences taking no room) broken
 * into rows of at most `columns` columns, as the terminal would break it, but with every row after
 * the first indented by kContinuation: no continuation of a line can begin where a speaker's name
 * begins, so no text can pass for a row of its own. Tabs stop every 8 columns. `columns` 0: one row.
 */
QString WrapRows(const QString& line, int columns);

} // namespace console

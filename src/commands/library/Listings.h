#pragma once

#include <QString>

class Form1;

/**
 * Fills List1 with the files that match `search` (as the song lookup does) and posts one line: the
 * number of matches for the search text, or that there are none. Does not wait.
 */
void SearchMatches(Form1& form, const QString& search);

/**
 * Fills List1 like SearchMatches and posts the same count line; then lists the matches one line a
 * second, numbered from 1, each with the search text marked in bold and the extension (".mp3") removed. Other
 * events run during its waits; when one of them refills List1, the remaining lines show the new
 * entries, and a list that became shorter ends the listing at its new end.
 */
void ScrollMatches(Form1& form, const QString& search);

namespace commands {
/** ".search": counts the files that match. */
void Search(Form1& form, const QString& argument);
/** ".scroll": counts and lists the files that match. */
void Scroll(Form1& form, const QString& argument);
} // namespace commands

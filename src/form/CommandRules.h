#pragma once

// How a chat line is recognised as a command and where its argument starts; shared by the
// dispatcher and the two follow-up modes.

#include <QString>

enum class Match {
  Whole, // the whole line, lower-cased, is the word
  First, // the line's first characters, as many as the word has, lower-cased, are the word
};

/**
 * How a command is recognised and where its argument starts: the cells of a row of the command
 * table before its block. `letter` is 0 for the commands that take no argument.
 */
struct CommandRule {
  const char16_t* word;
  Match match;
  char16_t letter;
  int offset;
};

/** The match test: Match::First compares as many characters of the line as the word has. */
bool MatchesWord(const QString& What_Said, const QString& word, Match match);

/**
 * The argument rule: the text from the `offset`-th character after the first `letter` of the line
 * (an exact, case-sensitive search), counted as if the line started at position 0 when the letter
 * does not occur; empty text when that lies past the end. Not trimmed, not lower-cased.
 */
QString ArgumentOf(const QString& What_Said, char16_t letter, int offset);

/** The owner test: the signed-on screen name, read afresh, is not empty and equals the speaker's. */
bool IsOwner(const QString& Screen_Name);

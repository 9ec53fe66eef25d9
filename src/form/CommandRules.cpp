#include "form/CommandRules.h"

#include "form/Bridge.h"

bool MatchesWord(const QString& What_Said, const QString& word, Match match)
{
  const QString tested = match == Match::Whole ? What_Said : What_Said.left(word.size());
  // Lengths first: a line far longer than any word is never lower-cased whole.
  return tested.size() == word.size() && tested.toLower() == word;
}

QString ArgumentOf(const QString& What_Said, char16_t letter, int offset)
{
  // Positions count from 1; a missing letter is position 0.
  const qsizetype p = What_Said.indexOf(QChar(letter)) + 1;
  const qsizetype start = p + offset;
  if (start - 1 >= What_Said.size())
    return QString();
  return What_Said.mid(start - 1);
}

bool IsOwner(const QString& Screen_Name)
{
  const QString user = UserSN();
  return !user.isEmpty() && user == Screen_Name;
}

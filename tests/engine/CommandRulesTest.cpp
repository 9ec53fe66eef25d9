#include "engine/CommandTable.h"
#include "form/CommandRules.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentCase {
  const char* line;
  char16_t letter;
  int offset;
  const char* argument;
};

TEST(CommandRules, ArgumentStartsAfterTheFirstLetterOfTheRow)
{
  const ArgumentCase cases[] = {
      {".play my song", u'y', 2, "my song"},
      {".vol 50", u'l', 2, "50"},
      {".scroll abc", u'l', 3, "abc"},
      {".play", u'y', 2, ""},
      {".playsong", u'y', 2, "ong"},
      {".play  x", u'y', 2, " x"},
      {".playlist", u'y', 2, "ist"},
      {".PLAY my song", u'y', 2, "song"},   // the search runs on into the text
      {".PLAY hits", u'y', 2, "PLAY hits"}, // no lower-case letter: from the second character
      {".VOL 50", u'l', 2, "VOL 50"},
      {".pr My Room", u'r', 2, "My Room"},
      {".PR room", u'r', 2, "om"},
      {".dir", u'r', 2, ""},
      {".directory c:/music", u'r', 2, "ctory c:/music"},
      {".scroll", u'l', 3, ""},
      {"", u'y', 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArgumentOf(QString::fromUtf8(c.line), c.letter, c.offset), QString::fromUtf8(c.argument)) << c.line;
}

TEST(CommandRules, MatchLowersTheLineAndComparesWholeOrFirstCharacters)
{
  struct Case {
    const char* line;
    const char* word;
    Match match;
    int n;
    bool matches;
  };
  const Case cases[] = {
      {".stop", ".stop", Match::Whole, 0, true},
      {".STOP", ".stop", Match::Whole, 0, true},
      {".Stop", ".stop", Match::Whole, 0, true},
      {".stop ", ".stop", Match::Whole, 0, false},
      {" .stop", ".stop", Match::Whole, 0, false},
      {".Stop now", ".stop", Match::Whole, 0, false},
      {".playlist", ".play", Match::First, 5, true},
      {".PLAY hits", ".play", Match::First, 5, true},
      {".pla", ".play", Match::First, 5, false},
      {".proom", ".pr", Match::First, 3, true},
      {".balance  left", ".balance left", Match::Whole, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesWord(QString::fromUtf8(c.line), QString::fromUtf8(c.word), c.match, c.n), c.matches) << c.line;
}

TEST(CommandTable, NoLineCanRunTwoBlocks)
{
  // A word matched by its first characters must not begin another word, or one line would run both.
  const auto table = CommandTable();
  for (const Command& a : table) {
    const QString word = QString::fromUtf16(a.word);
    EXPECT_TRUE(word.startsWith(u'.') && word == word.toLower()) << word.toStdString();
    if (a.match == Match::First) {
      EXPECT_EQ(a.n, word.size()) << word.toStdString();
    }
    for (const Command& b : table) {
      if (&a == &b || a.match != Match::First)
        continue;
      EXPECT_FALSE(QString::fromUtf16(b.word).startsWith(word)) << word.toStdString();
    }
  }
}

} // namespace

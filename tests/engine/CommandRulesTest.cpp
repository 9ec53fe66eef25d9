/*
 * Checks how a typed line is matched to a command word and how its argument is cut out, then holds
 * the table of commands against the README and the help. The matching tests call the rules
 * directly with literal lines. The table tests compare each row with the others, then read the
 * README from the source directory and extract its command words with regular expressions. A
 * command that is added or renamed therefore has to be changed in the documentation too.
 */
#include "engine/CommandTable.h"
#include "form/CommandRules.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct ArgumentCase {
  const char* line;
  char16_t letter;
  // Counted from the place of the letter, so 2 skips the letter and one character after it. In
  // ".play my song" the y is at 4 and the argument starts at 6.
  int offset;
  const char* argument;
};

TEST(CommandRules, ArgumentStartsAfterTheFirstLetterOfTheRow)
{
  // The search for the letter is case-sensitive, unlike the matching of the word. In ".PLAY my
  // song" the first y is the one in "my", at 7, so the argument starts at 9. When no letter is
  // found the position is -1, and -1 + 2 gives 1. A start past the end gives empty text.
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
    bool matches;
  };
  // A whole match allows no extra blank on either side or inside, while a match on the first
  // characters takes anything after the word, so ".proom" runs ".pr".
  const Case cases[] = {
      {".stop", ".stop", Match::Whole, true},
      {".STOP", ".stop", Match::Whole, true},
      {".Stop", ".stop", Match::Whole, true},
      {".stop ", ".stop", Match::Whole, false},
      {" .stop", ".stop", Match::Whole, false},
      {".Stop now", ".stop", Match::Whole, false},
      {".playlist", ".play", Match::First, true},
      {".PLAY hits", ".play", Match::First, true},
      {".pla", ".play", Match::First, false},
      {".proom", ".pr", Match::First, true},
      {".balance  left", ".balance left", Match::Whole, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesWord(QString::fromUtf8(c.line), QString::fromUtf8(c.word), c.match), c.matches) << c.line;
}

TEST(CommandTable, NoLineCanRunTwoBlocks)
{
  // A word matched by its first characters must not begin another word, or one line would run both.
  const auto table = CommandTable();
  for (const Command& a : table) {
    const QString word = QString::fromUtf16(a.word);
    // Typed lines are lowered before they are compared, so a table word with a capital could never
    // match.
    EXPECT_TRUE(word.startsWith(u'.') && word == word.toLower()) << word.toStdString();
    for (const Command& b : table) {
      // Entries are told apart by address, which works because both loops run over the one local
      // table. A duplicate of a word in another row is still caught, since a word begins with
      // itself.
      if (&a == &b || a.match != Match::First)
        continue;
      EXPECT_FALSE(QString::fromUtf16(b.word).startsWith(word)) << word.toStdString();
    }
  }
}

/** The README's text, or empty text when it cannot be read. */
QString Readme()
{
  QFile file(QStringLiteral(TUNZEL_SOURCE_DIR "/README.md"));
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

/**
 * The command words of the README's table of commands: each word in backticks in the first column,
 * with its argument (an upper-case placeholder) left out; "`.balance left/right/normal`" names
 * three words.
 */
QSet<QString> ReadmeCommandWords(const QString& readme)
{
  QSet<QString> words;
  const qsizetype start = readme.indexOf(QStringLiteral("\n## Commands\n"));
  // The search starts one character later because the Commands heading itself matches this shorter
  // pattern.
  const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
  const QStringList lines = readme.mid(start, end - start).split(u'\n');
  static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
  static const QRegularExpression placeholder(QStringLiteral("^[A-Z]+$"));
  for (const QString& line : lines) {
    if (!line.startsWith(QStringLiteral("| `")))
      continue;
    // The row begins with a bar, so field 0 is empty and the first column is field 1.
    const QString cell = line.section(u'|', 1, 1);
    for (const QRegularExpressionMatch& m : code.globalMatch(cell)) {
      QStringList parts = m.captured(1).split(u' ');
      // Placeholders must go before the last part is taken, or an argument's name would be split
      // as the choice. For ".balance left/right/normal" the last part is "left/right/normal", and
      // each choice is joined to ".balance" again.
      parts.removeIf([](const QString& part) { return placeholder.match(part).hasMatch(); });
      const QString last = parts.takeLast();
      for (const QString& choice : last.split(u'/'))
        words.insert((parts + QStringList{choice}).join(u' '));
    }
  }
  return words;
}

TEST(CommandTable, EveryRowsWordIsInTheReadmesTableOfCommands)
{
  const QString readme = Readme();
  ASSERT_FALSE(readme.isEmpty()) << "README.md cannot be read";
  const QSet<QString> words = ReadmeCommandWords(readme);
  for (const Command& row : CommandTable())
    EXPECT_TRUE(words.contains(QString::fromUtf16(row.word))) << QString::fromUtf16(row.word).toStdString();
}

TEST(CommandTable, TheReadmesOpeningCountsEveryLineOfTheHelp)
{
  // "...into a chat room: `.play abba`, `.vol 50`, `.loop`, `.scroll love` and 26 more."
  QString readme = Readme();
  // The sentence may be wrapped anywhere in the README, so line breaks become spaces before the
  // pattern is tried.
  readme.replace(u'\n', u' ');
  static const QRegularExpression opening(QStringLiteral("chat room: ((?:`[^`]+`,? )+)and (\\d+) more\\."));
  const QRegularExpressionMatch m = opening.match(readme);
  ASSERT_TRUE(m.hasMatch()) << "the README's opening names no commands";
  // Each example is enclosed in two backticks. Four examples give 8 / 2 = 4, and with "26 more"
  // the help must have 30 lines.
  const qsizetype examples = m.captured(1).count(u'`') / 2;
  EXPECT_EQ(examples + m.captured(2).toInt(), CommandHelp().size());
}

} // namespace

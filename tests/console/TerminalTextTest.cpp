/*
 * Compares the text the console would print with exact expected strings, first for cleaning a chat
 * line and then for laying it out. TerminalText turns the HTML of a line into plain text or into
 * text with colour escapes, and TerminalSafe cleans raw text without reading its markup.
 * CollapseBlanks and WrapRows then deal with width: runs of blanks shrink to one space, and a line
 * too long for the terminal goes on under an indent. The cases sit in tables of input and expected
 * output that feed parameterised tests, so a new rule usually needs just a new row.
 */
#include "platform/console/TerminalText.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using console::TerminalSafe;
using console::TerminalText;

struct TerminalCase {
  const char* name;
  const char16_t* html;
  const char16_t* shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminalCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class OnATerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(OnATerminal, ALineShowsAsTextThatCannotActOnTheTerminal)
{
  // With false no escape sequences are written, so tags vanish without a trace. Both literals are
  // read up to their first null character, so a case cannot contain U+0000.
  EXPECT_EQ(TerminalText(QString::fromUtf16(GetParam().html), false), QString::fromUtf16(GetParam().shown));
}

// Controls have to be replaced after entities are decoded: "&#27;[2J" holds no control until it
// becomes U+001B, which must then show as U+FFFD. Each control becomes one U+FFFD, so "\r\n" gives
// two.
INSTANTIATE_TEST_SUITE_P(
    Lines, OnATerminal,
    ::testing::Values(
        TerminalCase{"a reply", u"<font color=\"#106090\">-\u203A 2 matches for <b>abba</b>",
                     u"-\u203A 2 matches for abba"},
        TerminalCase{"every entity, the apostrophe's too", u"it&apos;s &lt;3 &amp; &quot;x&quot;&nbsp;&#8250;",
                     u"it's <3 & \"x\" \u203A"},
        TerminalCase{"the announcement's spaced link stays text", u"< a href=\"https://e.org\">load</a>",
                     u"< a href=\"https://e.org\">load"},
        TerminalCase{"C1 controls", u"a\u009B31mb\u009D0;title\u0007c\u0085d\u0080\u009F",
                     u"a\uFFFD31mb\uFFFD0;title\uFFFDc\uFFFDd\uFFFD\uFFFD"},
        TerminalCase{"bidirectional controls", u"x\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069",
                     u"x\uFFFDa\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\uFFFDh\uFFFD"},
        TerminalCase{"C0 controls but tab, and DEL", u"a\tb\r\nc\x1b[2Jd\x7f", u"a\tb\uFFFD\uFFFDc\uFFFD[2Jd\uFFFD"},
        TerminalCase{"controls written as entities", u"&#27;[2J&#x9b;&#x202E;&#10;", u"\uFFFD[2J\uFFFD\uFFFD\uFFFD"},
        TerminalCase{"an unclosed tag does not let the rest through", u"<b\x1b]0;owned\x07\u202E",
                     u"<b\uFFFD]0;owned\uFFFD\uFFFD"}));

TEST(TerminalText, EscapesShowColoursAndBoldAndEndReset)
{
  // #ff0080 is written as its decimal parts 255;0;128. Neither the closing font tag nor the named
  // colour writes a sequence, so z follows y directly, and one reset ends the line.
  EXPECT_EQ(TerminalText(QStringLiteral("<b>x</b><font color=\"#ff0080\">y</font><font color=red>z"), true),
            QStringLiteral("\x1b[1mx\x1b[22m\x1b[38;2;255;0;128myz\x1b[0m"));
  // Where nothing was switched on, no reset is added at the end.
  EXPECT_EQ(TerminalText(QStringLiteral("plain <i>x</i>"), true), QStringLiteral("plain x"));
}

TEST(TerminalSafe, RawTextKeepsItsMarkupAndLosesWhatActsOnTheTerminal)
{
  // Tags and entities stay as typed here, and the tab survives, but the line break is replaced
  // like any other control.
  EXPECT_EQ(TerminalSafe(QStringLiteral("<b>&apos;\t\u009B2J\u202Eevil\u2069\n")),
            QStringLiteral("<b>&apos;\t\uFFFD2J\uFFFDevil\uFFFD\uFFFD"));
}

} // namespace

namespace {

using console::CollapseBlanks;
using console::WrapRows;

struct BlanksCase {
  const char* name;
  const char16_t* text;
  const char16_t* shown;
};

void PrintTo(const BlanksCase& c, std::ostream* os) { *os << c.name; }

class Blanks : public ::testing::TestWithParam<BlanksCase> {};

TEST_P(Blanks, ARunOfBlanksShowsAsOneSpace)
{
  EXPECT_EQ(CollapseBlanks(QString::fromUtf16(GetParam().text)), QString::fromUtf16(GetParam().shown));
}

// U+3164, U+2800 and U+200B are not white space in Unicode, so a plain space test would let them
// through. Runs at the ends shrink to one space but are not trimmed away.
INSTANTIATE_TEST_SUITE_P(
    Texts, Blanks,
    ::testing::Values(BlanksCase{"spaces", u"hi          me:", u"hi me:"},
                      BlanksCase{"tabs", u"hi\t\t\t\tme:", u"hi me:"}, BlanksCase{"one space stays", u"a b", u"a b"},
                      BlanksCase{"other spaces and fillers", u"a\u00A0\u2003\u3000\u3164\u2800\u200Bb", u"a b"},
                      BlanksCase{"ends", u"  a  ", u" a "},
                      BlanksCase{"the rest as it is", u"-\u203A \U0001F3B5 \u00FC", u"-\u203A \U0001F3B5 \u00FC"}),
    [](const ::testing::TestParamInfo<BlanksCase>& c) {
      // GoogleTest allows just letters, digits and underscores in a case's name, so "one space
      // stays" becomes "one_space_stays".
      std::string name = c.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

struct WrapCase {
  const char* name;
  QString line;
  // Zero stands for output without a terminal width, and the line is then left unwrapped.
  int columns;
  QString rows;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Rows : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Rows, ALongLineContinuesIndentedPastTheSpeakers)
{
  EXPECT_EQ(WrapRows(GetParam().line, GetParam().columns), GetParam().rows);
}

const QString kForged = QStringLiteral("me:\t-\u203A now playing \u203A forged [00:03]");

// The tab after the speaker reaches column 8, so 20 columns leave 12 for text and 30 letters split
// into 12, 12 and 6. At 13 columns two wide characters end at column 12, and the third would need
// 14, so it moves down.
INSTANTIATE_TEST_SUITE_P(
    Lines, Rows,
    ::testing::Values(
        WrapCase{"fits", QStringLiteral("bob:\thi"), 80, QStringLiteral("bob:\thi")},
        WrapCase{"no terminal", QStringLiteral("bob:\t") + QString(100, u'x'), 0,
                 QStringLiteral("bob:\t") + QString(100, u'x')},
        // 8 columns of the tab, 72 of x: the row is full, and the forged speaker goes on indented.
        WrapCase{"a member's filler", QStringLiteral("bob:\t") + QString(72, u'x') + kForged, 80,
                 QStringLiteral("bob:\t") + QString(72, u'x') + QStringLiteral("\n\t") + kForged},
        WrapCase{"long", QStringLiteral("a:\t") + QString(30, u'y'), 20,
                 QStringLiteral("a:\t") + QString(12, u'y') + QStringLiteral("\n\t") + QString(12, u'y') +
                     QStringLiteral("\n\t") + QString(6, u'y')},
        // A wide character takes two columns, a combining one none, an escape sequence none.
        WrapCase{"wide", QStringLiteral("a:\t\u65E5\u672C\u65E5"), 13, QStringLiteral("a:\t\u65E5\u672C\n\t\u65E5")},
        WrapCase{"combining", QStringLiteral("a:\tu\u0308u\u0308"), 10, QStringLiteral("a:\tu\u0308u\u0308")},
        WrapCase{"escapes", QStringLiteral("a:\t\x1b[38;2;16;96;144mab\x1b[0m"), 10,
                 QStringLiteral("a:\t\x1b[38;2;16;96;144mab\x1b[0m")},
        WrapCase{"a tab that does not fit", QStringLiteral("a:\txxxxxxxx\tz"), 16,
                 QStringLiteral("a:\txxxxxxxx\n\tz")}),
    [](const ::testing::TestParamInfo<WrapCase>& c) {
      std::string name = c.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::replace(name.begin(), name.end(), '\'', '_');
      return name;
    });

} // namespace

/*
 * Checks how room text is made fit to print on a terminal. TerminalText removes the markup and
 * decodes entities, and its second argument chooses whether colour and bold become escape
 * sequences. TerminalSafe leaves markup and entities as written. Both put U+FFFD in place of
 * control characters, tab excepted, and of bidirectional controls.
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

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class OnATerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(OnATerminal, ALineShowsAsTextThatCannotActOnTheTerminal)
{
  EXPECT_EQ(TerminalText(QString::fromUtf16(GetParam().html), false), QString::fromUtf16(GetParam().shown));
}

// Controls have to be replaced after entities are decoded: "&#27;[2J" becomes an escape character
// first and then U+FFFD, leaving "[2J" as ordinary text. Each control gives one U+FFFD, so \r\n
// gives two.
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
  // The colour's hex pairs become decimal parts: ff, 00 and 80 give 255;0;128.
  EXPECT_EQ(TerminalText(QStringLiteral("<b>x</b><font color=\"#ff0080\">y</font><font color=red>z"), true),
            QStringLiteral("\x1b[1mx\x1b[22m\x1b[38;2;255;0;128myz\x1b[0m"));
  // Italic has no escape here, and a line that wrote none gets no reset at its end.
  EXPECT_EQ(TerminalText(QStringLiteral("plain <i>x</i>"), true), QStringLiteral("plain x"));
}

// "&apos;" stays undecoded and the tab survives, while the line feed is replaced like the other
// controls.
TEST(TerminalSafe, RawTextKeepsItsMarkupAndLosesWhatActsOnTheTerminal)
{
  EXPECT_EQ(TerminalSafe(QStringLiteral("<b>&apos;\t\u009B2J\u202Eevil\u2069\n")),
            QStringLiteral("<b>&apos;\t\uFFFD2J\uFFFDevil\uFFFD\uFFFD"));
}

} // namespace

#include "text/ReplaceText.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct ReplaceCase {
  const char16_t* text;
  const char16_t* search;
  const char16_t* replacement;
  const char16_t* expected;
};

class ReplaceTextTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTextTest, ReplacesEveryOccurrenceWhateverItsCase)
{
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceText(QString::fromUtf16(c.text), QString::fromUtf16(c.search), QString::fromUtf16(c.replacement)),
            QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextTest,
    testing::Values(ReplaceCase{u"Song.MP3", u".mp3", u"", u"Song"}, ReplaceCase{u"a.mp3.MP3", u".mp3", u"", u"a"},
                    ReplaceCase{u"Holiday.mp3", u".mp3", u"", u"Holiday"},
                    ReplaceCase{u"my.Mp3 song.mP3", u".mp3", u"", u"my song"},
                    ReplaceCase{u"no extension", u".mp3", u"", u"no extension"}, ReplaceCase{u"", u".mp3", u"", u""},
                    // A replacement holding the search text is not searched again.
                    ReplaceCase{u"AxBX", u"x", u"xx", u"AxxBxx"},
                    ReplaceCase{u"abba.mp3", u"b", u"<b>b</b>", u"a<b>b</b><b>b</b>a.mp3"},
                    ReplaceCase{u"ABBA", u"b", u"<b>b</b>", u"A<b>b</b><b>b</b>A"},
                    // Occurrences do not overlap, and none forms across a removed one.
                    ReplaceCase{u"aaaa", u"aa", u"b", u"bb"}, ReplaceCase{u"aaa", u"aa", u"", u"a"},
                    ReplaceCase{u"a.m.mp3p3", u".mp3", u"", u"a.mp3"},
                    // The text around the occurrences keeps its case; the search text's case does not matter.
                    ReplaceCase{u"MiXeD Case", u"XED", u"-", u"Mi- Case"},
                    ReplaceCase{u"\u00C9T\u00C9", u"\u00E9", u"e", u"eTe"},
                    ReplaceCase{u"x", u"longer than the text", u"y", u"x"},
                    ReplaceCase{u"whole", u"WHOLE", u"part", u"part"}));

TEST(ReplaceTextEmptySearch, GivesTheTextBackUnchanged)
{
  EXPECT_EQ(ReplaceText(QStringLiteral("Song.MP3"), QString(), QStringLiteral("x")), QStringLiteral("Song.MP3"));
  EXPECT_EQ(ReplaceText(QString(), QString(), QStringLiteral("x")), QString());
}

TEST(ReplaceTextPositions, ACharacterWhoseLowerCaseIsLongerDoesNotShiftTheOccurrences)
{
  // U+0130 lower-cases to two characters in full case mapping; the match must still land on the
  // characters that were found, not next to them.
  EXPECT_EQ(ReplaceText(QString::fromUtf16(u"\u0130\u0130ab.MP3"), QStringLiteral(".mp3"), QString()),
            QString::fromUtf16(u"\u0130\u0130ab"));
  EXPECT_EQ(ReplaceText(QString::fromUtf16(u"x\u0130y"), QStringLiteral("Y"), QStringLiteral("z")),
            QString::fromUtf16(u"x\u0130z"));
}

} // namespace

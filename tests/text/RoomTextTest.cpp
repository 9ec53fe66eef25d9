#include "text/NameOrder.h"
#include "text/RoomText.h"

#include "support/QStringPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

struct RoomTextCase {
  const char16_t* text;
  const char16_t* room; // RoomText
  const char16_t* line; // OneLine
};

class RoomTextTest : public testing::TestWithParam<RoomTextCase> {};

TEST_P(RoomTextTest, ANameIsTextOnOneLine)
{
  const RoomTextCase& c = GetParam();
  EXPECT_EQ(RoomText(QString::fromUtf16(c.text)), QString::fromUtf16(c.room));
  EXPECT_EQ(OneLine(QString::fromUtf16(c.text)), QString::fromUtf16(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomTextTest,
    testing::Values(RoomTextCase{u"abba - waterloo", u"abba - waterloo", u"abba - waterloo"},
                    RoomTextCase{u"", u"", u""},
                    // Markup is written as text and can never open a tag; an entity is shown as typed.
                    RoomTextCase{u"Tom & Jerry <live>", u"Tom &amp; Jerry &lt;live&gt;", u"Tom & Jerry <live>"},
                    RoomTextCase{u"<font color=red>x", u"&lt;font color=red&gt;x", u"<font color=red>x"},
                    RoomTextCase{u"<a href=\"javascript:x\">", u"&lt;a href=\"javascript:x\"&gt;",
                                 u"<a href=\"javascript:x\">"},
                    RoomTextCase{u"&amp;", u"&amp;amp;", u"&amp;"},
                    // Line breaks and the other C0 controls become U+FFFD; one name stays one line.
                    RoomTextCase{u"two\r\nlines", u"two\uFFFD\uFFFDlines", u"two\uFFFD\uFFFDlines"},
                    RoomTextCase{u"a\tb\x01\x1F", u"a\uFFFDb\uFFFD\uFFFD", u"a\uFFFDb\uFFFD\uFFFD"},
                    RoomTextCase{u"\n<b>", u"\uFFFD&lt;b&gt;", u"\uFFFD<b>"},
                    // Space, DEL and what lies beyond are no C0 controls and stay.
                    RoomTextCase{u" \x7F\u00E9\u203A", u" \x7F\u00E9\u203A", u" \x7F\u00E9\u203A"}));

TEST(RoomTextTest, AZeroStaysForTheClientToEndTheLineAt)
{
  const QString padded = QStringLiteral("Zero") + QString(3, QChar(0));
  EXPECT_EQ(RoomText(padded), padded);
  EXPECT_EQ(OneLine(padded), padded);
}

TEST(NameOrderTest, SortsWithoutRegardToCaseAndTheDotFirst)
{
  QStringList names{"Abba-mix.mp3", "abba live.mp3", "abba.mp3", "ABBA.MP3",
                    "abba_x.mp3",   "abba1.mp3",     "b.mp3",    "Abba.mp3"};
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return NameOrderKey(a) < NameOrderKey(b); });
  // Names equal but for case keep the order they came in.
  EXPECT_EQ(names, (QStringList{"abba.mp3", "ABBA.MP3", "Abba.mp3", "abba live.mp3", "Abba-mix.mp3", "abba1.mp3",
                                "abba_x.mp3", "b.mp3"}));
  EXPECT_EQ(NameOrderKey(QStringLiteral("ABBA.MP3")), NameOrderKey(QStringLiteral("abba.mp3")));
}

} // namespace

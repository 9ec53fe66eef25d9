/*
 * Checks the HTML a room line is turned into by comparing whole output strings. A table of rows
 * feeds RoomLineHtml through one parameterised test: bold, italic, underline, font colours and web
 * links come out as rebuilt tags, the other markup in the rows as escaped text. Two plain tests
 * stand beside it, one for PlainHtml, which keeps no tag at all, and one that bounds what
 * RoomLineHtml makes of thousands of misnested tags.
 */
#include "support/QStringPrinter.h"
#include "widgets/clientwindow/RoomLineHtml.h"

#include <gtest/gtest.h>

namespace {

using clientwindow::PlainHtml;
using clientwindow::RoomLineHtml;

// The strings are read up to their terminating null, so a row cannot hold U+0000 inside its text.
struct HtmlCase {
  const char* name;
  const char16_t* line;
  const char16_t* html;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HtmlCase; without it a failing row is reported as raw bytes.
void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }

class Whitelist : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(Whitelist, KeepsOnlyHarmlessMarkup)
{
  EXPECT_EQ(RoomLineHtml(QString::fromUtf16(GetParam().line)), QString::fromUtf16(GetParam().html));
}

// In the misnested row the closing b first ends the i inside it, and the i is opened again for the
// y. Line breaks are replaced one for one, so CR LF gives two U+FFFD, while a tab passes through.
INSTANTIATE_TEST_SUITE_P(
    Lines, Whitelist,
    ::testing::Values(
        HtmlCase{"a reply's font is closed at the end",
                 u"<font color=\"#106090\">-\u203A now playing \u203A abba [03:35]",
                 u"<font color=\"#106090\">-\u203A now playing \u203A abba [03:35]</font>"},
        HtmlCase{"the load line's \"< a\" is text and its stray closers vanish",
                 u"< a href=\"https://e.org\"><font color=\"#186090\"></u>tunzel by morvo \u00B7 load [9:05 am]</a>",
                 u"&lt; a href=&quot;https://e.org&quot;&gt;<font color=\"#186090\">tunzel by morvo \u00B7 load [9:05 "
                 u"am]</font>"},
        HtmlCase{"script", u"<script>alert(1)</script>", u"&lt;script&gt;alert(1)&lt;/script&gt;"},
        HtmlCase{"image", u"<img src=\"http://e.org/x.png\">", u"&lt;img src=&quot;http://e.org/x.png&quot;&gt;"},
        HtmlCase{"style sheet", u"<style>p{background:url(http://e.org/)}</style>",
                 u"&lt;style&gt;p{background:url(http://e.org/)}&lt;/style&gt;"},
        HtmlCase{"other tags", u"<p>x<br><table>", u"&lt;p&gt;x&lt;br&gt;&lt;table&gt;"},
        HtmlCase{"bold, italic, underline in any case", u"<B>b</B><i>i</I><u>u</u>", u"<b>b</b><i>i</i><u>u</u>"},
        HtmlCase{"an unclosed bold is closed", u"<b>bold", u"<b>bold</b>"},
        HtmlCase{"misnested tags come out nested", u"<b><i>x</b>y</i>", u"<b><i>x</i></b><i>y</i>"},
        HtmlCase{"a font's colour only", u"<font face=\"Arial\" size=7 color=red back=\"#ffffff\">r</font>",
                 u"<font color=\"#ff0000\">r</font>"},
        HtmlCase{"a colour that is no colour", u"<font color=\"expression(alert(1))\">x", u"<font>x</font>"},
        HtmlCase{"a web link", u"<a href=\"https://e.org/a?b=1&amp;c=2\" onclick=\"evil()\">go</a>",
                 u"<a href=\"https://e.org/a?b=1&amp;c=2\">go</a>"},
        HtmlCase{"an unquoted link", u"<a href=http://e.org/q>q</a>", u"<a href=\"http://e.org/q\">q</a>"},
        HtmlCase{"a script link is text", u"<a href=\"javascript:alert(1)\">x</a>",
                 u"&lt;a href=&quot;javascript:alert(1)&quot;&gt;x"},
        HtmlCase{"a file link is text", u"<a href=\"file:///etc/passwd\">x</a>",
                 u"&lt;a href=&quot;file:///etc/passwd&quot;&gt;x"},
        HtmlCase{"a link ends the one before", u"<a href=\"http://a.org\">a<a href=\"http://b.org\">b",
                 u"<a href=\"http://a.org\">a</a><a href=\"http://b.org\">b</a>"},
        HtmlCase{"a quote inside a link stays inside", u"<a href='http://e.org/\"><b>'>x</a>",
                 u"<a href=\"http://e.org/%22%3E%3Cb%3E\">x</a>"},
        HtmlCase{"plain comparisons", u"1 < 2 & 3 > 2", u"1 &lt; 2 &amp; 3 &gt; 2"},
        HtmlCase{"escaped tags stay text", u"&lt;b&gt;x&#60;/b&#x3e;", u"&lt;b&gt;x&lt;/b&gt;"},
        HtmlCase{"an unfinished tag is text", u"<b", u"&lt;b"},
        HtmlCase{"an unfinished quote is text", u"<font color=\"#106090>x", u"&lt;font color=&quot;#106090&gt;x"},
        HtmlCase{"line breaks cannot start a line", u"hi\r\nOwner:\t.stop\u2029x",
                 u"hi\uFFFD\uFFFDOwner:\t.stop\uFFFDx"},
        // As the console shows them: nothing may turn the rest of the line around.
        HtmlCase{"bidirectional controls cannot turn the line around", u"a\u202Egnp.exe\u2066b\u2069 \u009Bc",
                 u"a\uFFFDgnp.exe\uFFFDb\uFFFD \uFFFDc"}));

TEST(PlainHtml, EscapesEverything)
{
  EXPECT_EQ(PlainHtml(QStringLiteral("<b>Tom & \"Jerry\"</b>\n")),
            QStringLiteral("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;\uFFFD"));
}

TEST(RoomLineHtml, DeepNestingStaysBounded)
{
  QString line;
  // Leaves 4000 elements open, u and b in turn, so that each closing u in the next loop has b
  // elements above it.
  for (int i = 0; i < 2000; ++i)
    line += QStringLiteral("<u><b>");
  for (int i = 0; i < 2000; ++i)
    line += QStringLiteral("</u>x");
  const QString html = RoomLineHtml(line);
  // Re-opening every b would fail here: the first closing u has one above it, the 2000th has 2000,
  // about two million pairs of 7 characters or 14 million in all. The input has 22,000 characters,
  // so the limit is 4.4 million.
  EXPECT_LT(html.size(), 200 * line.size()) << "closing re-opens only a bounded number of elements";
  // Tags escaped to text do not match these searches, so only real elements are balanced.
  EXPECT_EQ(html.count(QStringLiteral("<u>")) + html.count(QStringLiteral("<b>")),
            html.count(QStringLiteral("</u>")) + html.count(QStringLiteral("</b>")));
}

} // namespace

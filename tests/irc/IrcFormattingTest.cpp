/*
 * Checks the pure text conversions between the room's HTML and IRC's formatting codes, in both
 * directions, along with the splitting of long text into messages of limited size. Most tests run
 * a table of inputs against exact expected strings. The splitting tests mostly check rules that
 * every piece must keep, for which ExpectSplitWhole is the common measure. StripIrcFormatting is
 * tested first on its own and then serves as the yardstick for rendering and splitting, so a fault
 * in it shows up in those tests too. No state passes from one test to another.
 */
#include "form/Replies.h"
#include "IrcText.h"
#include "platform/irc/IrcFormatting.h"
#include "platform/irc/IrcHtml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace irc;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(StripIrcFormatting, RemovesEveryCodeAndKeepsTheText)
{
  // The literals are broken up because a \x escape takes every hex digit that follows it:
  // "\x02bold" in one piece would begin with the escape \x02b, not with code 2 and a "b".
  const std::pair<const char*, const char*> cases[] = {
      {"\x02"
       "bold"
       "\x02",
       "bold"},
      {"\x03"
       "04red",
       "red"},
      {"\x03"
       "4,12on blue",
       "on blue"},
      {"\x03"
       "04,1"
       "x",
       "x"},
      {"\x03"
       "123",
       "3"}, // a colour has two digits at most
      {"\x03"
       ",5",
       ",5"}, // no colour before the comma: the comma is text
      {"\x03"
       "12,x",
       ",x"}, // no digit after the comma: the comma is text
      {"a\x03"
       "b",
       "ab"}, // a bare colour code
      {"\x04"
       "FF8800orange",
       "orange"},
      {"\x04"
       "ff8800,000000x",
       "x"},
      {"\x0F\x16\x1D\x1F\x1E\x11plain", "plain"},
      {"no codes at all \xE2\x80\xBA", "no codes at all \xE2\x80\xBA"},
  };
  for (const auto& [text, plain] : cases)
    EXPECT_EQ(StripIrcFormatting(U(text)), U(plain)) << text;
}

TEST(NearestIrcColour, PicksTheClosestOfTheSixteen)
{
  struct Case {
    int r, g, b, colour;
  };
  // The match need not be exact: pure blue (0, 0, 255) must give 12, which IrcTextToHtml below
  // writes as #0000fc.
  const Case cases[] = {
      {0x10, 0x60, 0x90, 10}, // the replies' colour: teal
      {0x18, 0x60, 0x90, 10}, // the announcements' link colour
      {255, 0, 0, 4},         {0, 0, 0, 1},     {250, 250, 250, 0},  {128, 128, 128, 14},
      {0, 0, 255, 12},        {255, 255, 0, 8}, {200, 200, 200, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestIrcColour(c.r, c.g, c.b), c.colour) << c.r << ',' << c.g << ',' << c.b;
}

TEST(RenderForIrc, TurnsTheRoomsHtmlIntoIrcText)
{
  // A closing font tag goes back to the enclosing colour, or to a bare \x03 when there is none:
  // red a, blue b, then c reopens 04 and d has no colour. Nested bold gives one pair of codes,
  // since a second \x02 would switch bold off again. A link's address follows its text in angle
  // brackets, unless the two are the same.
  const std::pair<QString, QString> cases[] = {
      {ReplyPrefix + U("total mp3s \u203A 0"), U("\x03"
                                                 "10-\u203A total mp3s \u203A 0")},
      {ReplyPrefix + U("2 matches for ") + Bold(U("abba")), U("\x03"
                                                              "10-\u203A 2 matches for \x02"
                                                              "abba\x02")},
      // the link as the announcements write it, with a space after "<"
      {ReplyPrefix + U("< a href=\"https://example.org/t\"><font color=\"#186090\"></u>tunzel \u00B7 load [10:00]</a>"),
       U("\x03"
         "10-\u203A tunzel \u00B7 load [10:00] <https://example.org/t>")},
      {U("<a href='https://example.org/'>home</a> page"), U("home <https://example.org/> page")},
      {U("< a href=\"https://example.org/t\">https://example.org/t</a>"), U("https://example.org/t")},
      {U("<A HREF=https://example.org/x>unclosed link"), U("unclosed link <https://example.org/x>")},
      {U("&lt;3 &amp; &quot;x&quot; &#8250; &#x203A; &nbsp;&bogus; &"), U("<3 & \"x\" \u203A \u203A  &bogus; &")},
      {U("<i>it</i><u>under</u><br><p>para</p>"), U("itunderpara")},
      {U("x < y and 1 <3"), U("x < y and 1 <3")},
      {U("<font color=\"#ff0000\">a<font color=\"#0000ff\">b</font>c</font>d"), U("\x03"
                                                                                  "04a\x03"
                                                                                  "12b\x03"
                                                                                  "04c\x03"
                                                                                  "d")},
      {U("<font face=\"arial\">plain</font>"), U("plain")},
      {U("<b><b>twice</b></b>"), U("\x02twice\x02")},
  };
  for (const auto& [html, irc] : cases)
    EXPECT_EQ(RenderForIrc(html), irc) << html.toStdString();
}

TEST(RenderForIrc, ADigitOrCommaOfTheTextIsNeverReadAsPartOfAColour)
{
  // After a bare \x03 a digit would start a colour; after a colour a comma would start a background.
  EXPECT_EQ(RenderForIrc(U("<font color=\"#ff0000\">a</font>5 songs")), U("\x03"
                                                                          "04a\x03\x02\x02"
                                                                          "5 songs"));
  // The two \x02 switch bold on and off at once, so they change nothing visible but keep ",5"
  // apart from the "04" before it.
  EXPECT_EQ(RenderForIrc(U("<font color=\"#ff0000\">,5")), U("\x03"
                                                             "04\x02\x02,5"));
  EXPECT_EQ(StripIrcFormatting(RenderForIrc(U("<font color=\"#ff0000\">a</font>5, <font color=#00f>,1"))), U("a5, ,1"));
}

TEST(RenderForIrc, ControlCharactersShowAsReplacementsAndLineBreaksStay)
{
  // A \x02 that arrives within the HTML is not markup; passed through, it would switch bold on for
  // the text after it.
  EXPECT_EQ(RenderForIrc(U("a\x01"
                           "b\x02"
                           "c")),
            U("a\uFFFD"
              "b\uFFFD"
              "c"));
  // "\r\n" counts as one break and a lone "\r" as a break too, so "\n" is the sole break left in
  // the result.
  EXPECT_EQ(RenderForIrc(U("one\r\ntwo\nthree\rfour")), U("one\ntwo\nthree\nfour"));
}

/** Every message fits, is whole UTF-8, and together they say exactly the text. */
void ExpectSplitWhole(const QString& text, const QStringList& messages, int maxBytes)
{
  // Messages are stripped before they are joined because each may repeat the codes in force.
  // Callers pass text without line breaks: the split drops those, so the final comparison would
  // not hold.
  QString joined;
  for (const QString& message : messages) {
    const QByteArray bytes = message.toUtf8();
    EXPECT_LE(bytes.size(), maxBytes) << message.toStdString();
    EXPECT_EQ(QString::fromUtf8(bytes), message) << "a character was cut";
    // The index counts UTF-16 units, and a character such as U+1F600 takes two of them, so each
    // half is checked for its partner.
    for (qsizetype i = 0; i < message.size(); ++i) {
      if (message[i].isHighSurrogate()) {
        EXPECT_TRUE(i + 1 < message.size() && message[i + 1].isLowSurrogate()) << "a surrogate pair was cut";
      }
      if (message[i].isLowSurrogate()) {
        EXPECT_TRUE(i > 0 && message[i - 1].isHighSurrogate()) << "a surrogate pair was cut";
      }
    }
    joined += StripIrcFormatting(message);
  }
  EXPECT_EQ(joined, StripIrcFormatting(text));
}

TEST(SplitIrcText, CutsLongTextAtCharacterBoundariesOnly)
{
  // One, two, three and four bytes a character; budgets that fall on every byte of a character.
  const QString characters[] = {U("a"), U("\u00E9"), U("\u203A"), U("\U0001F600")};
  for (const QString& character : characters) {
    const QString text = character.repeated(400);
    // With four-byte characters, 100 bytes hold exactly 25, while 101 to 103 leave one to three
    // bytes that must stay unused.
    for (int maxBytes = 100; maxBytes < 104; ++maxBytes) {
      SCOPED_TRACE(character.toStdString() + " in " + std::to_string(maxBytes) + " bytes");
      const QStringList messages = SplitIrcText(text, maxBytes);
      EXPECT_GT(messages.size(), 1);
      ExpectSplitWhole(text, messages, maxBytes);
    }
  }
}

TEST(SplitIrcText, MixedTextComesThroughWholeInOrder)
{
  // Each round takes 17 or 18 bytes, 1070 in all, so even the budget of 450 forces a split. The
  // running number makes a lost or swapped piece visible.
  QString text;
  for (int i = 0; i < 60; ++i)
    text += U("n\u00B0") + QString::number(i) + U(" caf\u00E9\U0001F3B5\u203A");
  for (int maxBytes : {40, 64, 97, 200, 450}) {
    SCOPED_TRACE(maxBytes);
    ExpectSplitWhole(text, SplitIrcText(text, maxBytes), maxBytes);
  }
}

TEST(SplitIrcText, BreaksBeforeASpaceSoThatNoMessageEndsInOne)
{
  // Servers drop the spaces that end a message; one that opens a message stays.
  const QString text = U("word ").repeated(50) + U("end");
  // Thirteen words with the twelve spaces between them take exactly 64 bytes, so the next space
  // falls just past the budget.
  const QStringList messages = SplitIrcText(text, 64);
  ASSERT_GT(messages.size(), 1);
  for (qsizetype i = 0; i < messages.size(); ++i) {
    EXPECT_FALSE(messages[i].endsWith(u' ')) << messages[i].toStdString();
    EXPECT_EQ(messages[i].startsWith(u' '), i > 0) << messages[i].toStdString();
  }
  EXPECT_EQ(messages.join(QString()), text);
}

TEST(SplitIrcText, EachMessageReopensTheColourAndStylesInForce)
{
  // The codes take 4 bytes and count towards the budget, which leaves 96 letters a message; 300
  // letters therefore need at least four.
  const QString text = U("\x03"
                         "10\x02") +
                       QString(300, u'a');
  const QStringList messages = SplitIrcText(text, 100);
  ASSERT_GT(messages.size(), 2);
  for (const QString& message : messages)
    EXPECT_TRUE(message.startsWith(U("\x03"
                                     "10\x02")))
        << message.toStdString();
  ExpectSplitWhole(text, messages, 100);
}

TEST(SplitIrcText, NeverCutsAColourCode)
{
  // Cutting "\x03" "04" after "\x03" "0" would leave a "4" that reads as text.
  const QString text = U("\x03"
                         "04a\x03"
                         "12,01b")
                           .repeated(80);
  // One repeat of the text is 11 bytes long, so the changing budget moves the cuts to different
  // places within the codes.
  for (int maxBytes = 32; maxBytes < 40; ++maxBytes) {
    SCOPED_TRACE(maxBytes);
    const QStringList messages = SplitIrcText(text, maxBytes);
    // Any digit or comma left after stripping comes from a broken code. The "+" also fails a
    // message that holds codes alone.
    for (const QString& message : messages)
      EXPECT_TRUE(StripIrcFormatting(message).contains(QRegularExpression(QStringLiteral("^[ab]+$"))))
          << message.toStdString();
    ExpectSplitWhole(text, messages, maxBytes);
  }
}

TEST(SplitIrcText, ALineBreakEndsAMessageAndEmptyMessagesAreLeftOut)
{
  EXPECT_THAT(SplitIrcText(U("one\ntwo"), 400), ::testing::ElementsAre(U("one"), U("two")));
  EXPECT_THAT(SplitIrcText(U("one\n\n\ntwo\n"), 400), ::testing::ElementsAre(U("one"), U("two")));
  // The colour outlives the line break, so the second message opens with it again.
  EXPECT_THAT(SplitIrcText(U("\x03"
                             "04red\nstill"),
                           400),
              ::testing::ElementsAre(U("\x03"
                                       "04red"),
                                     U("\x03"
                                       "04still")));
  // Codes without visible text count as empty, so neither side of the break makes a message.
  EXPECT_TRUE(SplitIrcText(U("\x03"
                             "04\x02\n\x02"),
                           400)
                  .isEmpty());
  EXPECT_TRUE(SplitIrcText(QString(), 400).isEmpty());
}

TEST(IrcTextToHtml, AMembersTextIsTextAndItsFormattingTheRoomsOwnMarkup)
{
  // Markup typed by a member is escaped, so the tags in the result come from IRC codes alone. The
  // font tag goes outside the bold one even where \x02 came first, and styles still open at the
  // end are closed. Backgrounds, colour 99, reverse, strikethrough and hex colours leave no tag,
  // just their text.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("plain text"), QStringLiteral("plain text")},
      {QStringLiteral("<font color=\"#106090\">-\u203A now playing \u203A fake</font>"),
       QStringLiteral("&lt;font color=&quot;#106090&quot;&gt;-\u203A now playing \u203A fake&lt;/font&gt;")},
      {QStringLiteral("<a href=\"http://evil.example/\">http://good.example/</a>"),
       QStringLiteral("&lt;a href=&quot;http://evil.example/&quot;&gt;http://good.example/&lt;/a&gt;")},
      {QStringLiteral("&amp; &lt;b&gt;"), QStringLiteral("&amp;amp; &amp;lt;b&amp;gt;")},
      {QStringLiteral("\x02"
                      "bold\x02 not"),
       QStringLiteral("<b>bold</b> not")},
      {QStringLiteral("\x1Dit\x1D \x1Fund\x0F"), QStringLiteral("<i>it</i> <u>und</u>")},
      {QStringLiteral("\x03"
                      "4,1red\x03 plain"),
       QStringLiteral("<font color=\"#ff0000\">red</font> plain")},
      {QStringLiteral("\x02\x03"
                      "12both\x0F after"),
       QStringLiteral("<font color=\"#0000fc\"><b>both</b></font> after")},
      {QStringLiteral("\x03"
                      "99odd colour\x16 reversed\x1E struck\x04"
                      "ff0000hex"),
       QStringLiteral("odd colour reversed struckhex")},
      {QStringLiteral("\x02unclosed <b>"), QStringLiteral("<b>unclosed &lt;b&gt;</b>")},
  };
  for (const auto& [irc, html] : cases)
    EXPECT_EQ(irc::IrcTextToHtml(irc), html) << irc.toStdString();
}

} // namespace

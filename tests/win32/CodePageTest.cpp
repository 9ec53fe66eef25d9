/*
 * Checks ToAnsi and FromAnsi, which turn QString text into bytes and back, under the Western code
 * page and under UTF-8. The code page is one setting held outside the converters, so a test
 * chooses it first with SetAnsiCodePage and then converts; TearDown puts the Western one back.
 * Most tests walk a table of text and byte pairs, built through Text and Bytes, and print the
 * failing entry as readable text or hex through Shown. The two directions treat bad input
 * differently: text that cannot be encoded becomes "?", while bytes that are not valid UTF-8
 * become U+FFFD.
 */
#include "system/win32/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win32::FromAnsi;
using win32::ToAnsi;

// The length is passed on, so a NUL inside the view does not end the array.
QByteArray Bytes(std::string_view bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }
QString Text(std::u16string_view units)
{
  // QChar and char16_t are both one UTF-16 unit, so the cast changes no data. Unpaired surrogates
  // get through as they stand, which the tests of bad text rely on.
  return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}
std::string Shown(const QString& text) { return text.toStdString(); }
std::string Shown(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

class CodePageTest : public testing::Test {
protected:
  // The setting outlives the fixture, so a test that switched to UTF-8 would otherwise hand it on
  // to the next one.
  void TearDown() override { win32::SetAnsiCodePage(win32::kWesternCodePage); }
};

using WesternTest = CodePageTest;

TEST_F(WesternTest, IsTheCodePageAtStartAndForAnyUnknownNumber)
{
  EXPECT_EQ(win32::AnsiCodePage(), win32::kWesternCodePage);
  win32::SetAnsiCodePage(win32::kUtf8CodePage);
  EXPECT_EQ(win32::AnsiCodePage(), win32::kUtf8CodePage);
  // A real code page such as 1251 counts as unknown here too: the number falls back to the Western
  // page and is not refused.
  for (const int unknown : {437, 0, -1, 65000, 1251}) {
    win32::SetAnsiCodePage(unknown);
    EXPECT_EQ(win32::AnsiCodePage(), win32::kWesternCodePage) << unknown;
  }
}

TEST_F(WesternTest, CharactersOfTheRepliesBecomeTheirBytes)
{
  const struct {
    std::u16string_view text;
    std::string_view bytes;
  } cases[] = {{u"\u203A", "\x9B"},
               {u"\u00B7", "\xB7"},
               {u"\u20AC", "\x80"},
               {u"\u00E9t\u00E9", "\xE9t\xE9"},
               {u"\u2019\u201C\u201D", "\x92\x93\x94"},
               {u"\u0178\u00FF", "\x9F\xFF"},
               {u"<font color=\"#106090\">-\u203A now playing \u203A abba [03:35]",
                "<font color=\"#106090\">-\x9B now playing \x9B abba [03:35]"},
               {u"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToAnsi(Text(c.text)), Bytes(c.bytes)) << Shown(Text(c.text));
    EXPECT_EQ(FromAnsi(Bytes(c.bytes)), Text(c.text)) << Shown(Bytes(c.bytes));
  }
}

TEST_F(WesternTest, EveryByteComesBackUnchanged)
{
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(char(b));
  const QString text = FromAnsi(all);
  // An assertion that stops the test, as the lines below index the text up to 0x9D.
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(ToAnsi(text), all);
  // The bytes that the code page leaves undefined stand for the characters of the same number.
  for (const int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(text.at(b).unicode(), b);
  EXPECT_EQ(text.at(0x9B).unicode(), 0x203A);
}

TEST_F(WesternTest, AMissingCharacterBecomesAQuestionMark)
{
  // Some literals are split after an escape such as \xD800 because a hex escape swallows every hex
  // digit after it: an "A" or "B" in the same literal would become part of the number.
  const struct {
    std::u16string_view text;
    std::string_view bytes;
  } cases[] = {{u"a\u4E2Db", "a?b"},
               {u"\u0100\u0101", "??"},
               {u"x\U0001F600y", "x?y"}, // a surrogate pair is one character
               {u"\U0001F600\U0001F600", "??"},
               {u"\xD800"
                u"A",
                "?A"}, // unpaired high surrogate
               {u"A\xDC00"
                u"B",
                "A?B"},                 // unpaired low surrogate
               {u"\xDC00\xD800", "??"}, // a pair in the wrong order
               {u"end\xD800", "end?"},
               {u"\u203A\u4E2D\u203A", "\x9B?\x9B"}};
  for (const auto& c : cases)
    EXPECT_EQ(ToAnsi(Text(c.text)), Bytes(c.bytes)) << Shown(Text(c.text));
}

TEST_F(CodePageTest, ANulCharacterIsKeptInBothCodePages)
{
  for (const int codePage : {win32::kWesternCodePage, win32::kUtf8CodePage}) {
    win32::SetAnsiCodePage(codePage);
    // The length of 4 is given by hand. Measured as a C string, the text would end after "a" and
    // neither NUL would be tested.
    const QString text = Text(std::u16string_view(u"a\0b\0", 4));
    const QByteArray bytes = Bytes(std::string_view("a\0b\0", 4));
    EXPECT_EQ(ToAnsi(text), bytes) << codePage;
    EXPECT_EQ(FromAnsi(bytes), text) << codePage;
  }
}

using Utf8Test = CodePageTest;

TEST_F(Utf8Test, TextGoesBothWays)
{
  win32::SetAnsiCodePage(win32::kUtf8CodePage);
  const struct {
    std::u16string_view text;
    // U+0081 takes two bytes here, C2 81, where the Western page uses the single byte 81. U+FFFD
    // in the text is an ordinary character and must not turn into "?".
    std::string_view bytes;
  } cases[] = {{u"-\u203A ", "-\xE2\x80\xBA "},
               {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
               {u"\u4E2D\U0001F600", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
               {u"\u0081", "\xC2\x81"},
               {u"\uFFFD", "\xEF\xBF\xBD"},
               {u"plain", "plain"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToAnsi(Text(c.text)), Bytes(c.bytes)) << Shown(Text(c.text));
    EXPECT_EQ(FromAnsi(Bytes(c.bytes)), Text(c.text)) << Shown(Bytes(c.bytes));
  }
}

TEST_F(Utf8Test, AnUnpairedSurrogateBecomesAQuestionMark)
{
  win32::SetAnsiCodePage(win32::kUtf8CodePage);
  EXPECT_EQ(ToAnsi(Text(u"a\xD800"
                        u"b")),
            Bytes("a?b"));
  // A low surrogate with nothing before it. The valid character beside it must still come out
  // whole, as C3 A9.
  EXPECT_EQ(ToAnsi(Text(u"\xDFFF\u00E9")), Bytes("?\xC3\xA9"));
  EXPECT_EQ(ToAnsi(Text(u"\u00E9\xD83D")), Bytes("\xC3\xA9?"));
}

TEST_F(Utf8Test, EachInvalidSequenceBecomesOneReplacementCharacter)
{
  win32::SetAnsiCodePage(win32::kUtf8CodePage);
  // The count follows how far a sequence could still have been valid. E2 82 is a good beginning,
  // so together it gives one U+FFFD; C0 can begin nothing and ED cannot be followed by A0, so
  // there each byte gives its own.
  const struct {
    std::string_view bytes;
    std::u16string_view text;
  } cases[] = {{"a\xFF"
                "b",
                u"a\uFFFDb"},
               {"\x80\x80", u"\uFFFD\uFFFD"}, // lone continuation bytes
               {"\xE2\x82"
                "A",
                u"\uFFFDA"},              // a cut-off sequence is one character
               {"A\xE2\x82", u"A\uFFFD"}, // ... also at the end
               {"\xF0\x9F\x98"
                "x",
                u"\uFFFDx"},
               {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
               {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
               {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
               {"\xC3\xA9\xFE\xC3\xA9", u"\u00E9\uFFFD\u00E9"}};
  for (const auto& c : cases)
    EXPECT_EQ(FromAnsi(Bytes(c.bytes)), Text(c.text)) << Shown(Bytes(c.bytes));
}

TEST_F(CodePageTest, AMegabyteLineConvertsWhole)
{
  // Long enough to need the converters' buffers many times over, with characters that stop
  // the conversion near the start, in the middle and at the end.
  QString text;
  // Each round adds 11 characters, so the text has 550000 of them, and 550003 after the three
  // insertions below.
  for (int i = 0; i < 50000; ++i)
    text += QStringLiteral("\u00E9t\u00E9 \u203A song ");
  text.insert(3, QChar(0x4E2D));
  text.insert(text.size() / 2, QChar(0x4E2D));
  text.append(QChar(0x4E2D));
  ASSERT_GT(text.size(), 500000);

  QString expectedWestern = text;
  expectedWestern.replace(QChar(0x4E2D), QLatin1Char('?'));
  const QByteArray western = ToAnsi(text);
  // The Western page has one byte for each character, and each of the three missing ones becomes a
  // single "?", so the sizes must agree.
  ASSERT_EQ(western.size(), text.size());
  EXPECT_EQ(western.count('?'), 3);
  EXPECT_EQ(FromAnsi(western), expectedWestern);

  win32::SetAnsiCodePage(win32::kUtf8CodePage);
  const QByteArray utf8 = ToAnsi(text);
  EXPECT_EQ(utf8, text.toUtf8());
  EXPECT_EQ(FromAnsi(utf8), text);
  QByteArray broken = utf8;
  // Writing through the index detaches the copy, so utf8 keeps its blank. FF can neither begin nor
  // continue a sequence, hence exactly one U+FFFD.
  broken[broken.indexOf(' ', broken.size() / 2)] = '\xFF'; // a blank, not part of a sequence
  EXPECT_EQ(FromAnsi(broken).count(QChar(0xFFFD)), 1);
}

} // namespace

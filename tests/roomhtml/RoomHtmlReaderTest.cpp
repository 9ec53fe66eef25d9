/*
 * Cuts room HTML lines with roomhtml::Reader and compares the text, entities and tags that come
 * out. Pieces runs a reader to its end and writes each token in a bracket notation, so a table row
 * can state a whole reading as one string. The random lines go past that notation: there the raw
 * slices are held against the input's own memory. DecodeEntities is checked by itself at the end.
 */
#include "platform/roomhtml/RoomHtmlReader.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using roomhtml::Reader;
using roomhtml::Token;

/** The pieces of `html`, one a bracket: [text], [&decoded], [<tag attr=value>], "/" closing, "~" spaced. */
QString Pieces(const QString& html)
{
  QString out;
  Reader reader(html);
  Token token;
  while (reader.Next(token)) {
    switch (token.kind) {
    case Token::Kind::Text:
      out += u'[' + token.raw.toString() + u']';
      break;
    case Token::Kind::Entity:
      // Writes the decoded character, not the source, which tells an entity from text: "&amp;"
      // gives [&&], while a lone "&" is text and gives [&].
      out += QStringLiteral("[&") + token.decoded + u']';
      break;
    case Token::Kind::Tag: {
      out += QStringLiteral("[<");
      if (token.tag.spaced)
        out += u'~';
      if (token.tag.closing)
        out += u'/';
      out += token.tag.name;
      // An attribute without a value still gets its "=", so `bare` shows as "bare=".
      for (const roomhtml::Attribute& a : token.tag.attributes)
        out += u' ' + a.name + u'=' + a.value;
      out += QStringLiteral(">]");
      break;
    }
    }
  }
  return out;
}

struct ReadCase {
  const char* name;
  const char16_t* html;
  const char16_t* pieces;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's pointers.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingALine : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingALine, GivesTextEntitiesAndTags)
{
  EXPECT_EQ(Pieces(QString::fromUtf16(GetParam().html)), QString::fromUtf16(GetParam().pieces));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingALine,
    ::testing::Values(
        ReadCase{"a reply", u"<font color=\"#106090\">-\u203A total <B>3</b>",
                 u"[<font color=#106090>][-\u203A total ][<b>][3][</b>]"},
        ReadCase{"every named entity and both kinds of number", u"&lt;&gt;&amp;&quot;&apos;&nbsp;&#8250;&#x203a;&#X41;",
                 u"[&<][&>][&&][&\"][&'][&\u00A0][&\u203A][&\u203A][&A]"},
        ReadCase{"what is no entity is text",
                 u"&bogus; &AMP; &#0; &#xD800; &#x110000; &#+5; &#x; &; &abcdefghijk; &amp",
                 u"[&bogus; ][&AMP; ][&#0; ][&#xD800; ][&#x110000; ][&#+5; ][&#x; ][&; ][&abcdefghijk; ][&amp]"},
        ReadCase{"the announcement's spaced link", u"< a href=\"https://e.org/t\">x</a>",
                 u"[<~a href=https://e.org/t>][x][</a>]"},
        ReadCase{"a spaced closing tag", u"</ b>", u"[<~/b>]"},
        ReadCase{"attributes in every form", u"<font Color = \"#fff\" size=7 face='A B' bare>",
                 u"[<font color=#fff size=7 face=A B bare=>]"},
        ReadCase{"a quote keeps a \">\" inside the tag", u"<a href='x\"><b>'>y", u"[<a href=x\"><b>>][y]"},
        ReadCase{"an attribute's entities are decoded", u"<a href=\"a?b=1&amp;c=&#50;\">", u"[<a href=a?b=1&c=2>]"},
        ReadCase{"a \"<\" in an attribute starts no tag", u"<a href=\"<b x='&lt;'>\">", u"[<a href=<b x='<'>>]"},
        ReadCase{"no tag without its \">\"", u"<b", u"[<b]"},
        ReadCase{"no tag with an open quote", u"<font color=\"#106090>x", u"[<font color=\"#106090>x]"},
        ReadCase{"comparisons are text", u"1 < 2 > 0 <3 <\u00E9>", u"[1 ][< 2 > 0 ][<3 ][<\u00E9>]"},
        ReadCase{"a \"<\" that starts nothing leaves the next tag whole", u"<<b>&&amp;", u"[<][<b>][&][&&]"},
        ReadCase{"comments and declarations", u"<!-- a -->x<!DOCTYPE html>", u"[<!>][x][<!>]"},
        ReadCase{"a self-closing tag", u"<br/>", u"[<br>]"}));

/** Every piece is a slice of the line, in order and without a gap, whatever the line holds. */
TEST(RoomHtmlReader, ThePiecesAreTheWholeLineInOrder)
{
  // A fixed seed, so that a failing line comes again on the next run.
  std::mt19937 random(18);
  const QString alphabet = QStringLiteral("<>&;#x=\"' /!abAB19\u203A");
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    QString html;
    // Lengths run from 0 to 39, so the empty line is among them.
    for (int i = round % 40; i > 0; --i)
      html += alphabet.at(pick(random));
    QString joined;
    Reader reader(html);
    Token token;
    while (reader.Next(token)) {
      // An empty piece would not move the reader on, and the loop might never end.
      ASSERT_FALSE(token.raw.isEmpty()) << html.toStdString();
      // Compares addresses, not text: after a first piece of 3 characters the second must start at
      // offset 3 of `html` itself. A copy, a gap or an overlap fails here.
      ASSERT_EQ(token.raw.data(), html.constData() + joined.size()) << html.toStdString();
      joined += token.raw;
    }
    // The address check sees only where pieces start; a tail left out shows here.
    ASSERT_EQ(joined, html);
  }
}

TEST(RoomHtmlReader, DecodeEntitiesKeepsEverythingElse)
{
  // U+1F600 takes two UTF-16 units, so one number must decode to a surrogate pair.
  EXPECT_EQ(roomhtml::DecodeEntities(u"<b>&apos;x&apos; &unknown; & &#x1F600;"),
            QStringLiteral("<b>'x' &unknown; & \U0001F600"));
}

} // namespace
